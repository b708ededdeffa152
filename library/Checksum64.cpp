/*
 * Hashes a stream in stripes of 32 bytes. add() mixes whole stripes into m_lanes in stream order
 * and keeps the rest, fewer than 32 bytes, in m_pending, so the result does not depend on how the
 * input was cut into pieces. value() folds lanes, total length and rest into one number without
 * changing a member, so more data may be added after it.
 */
#include "Checksum64.h"

#include <cstring>

namespace {

constexpr uint64_t prime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t prime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t prime3 = 0x165667B19E3779F9ull;
constexpr uint64_t prime4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t prime5 = 0x27D4EB2F165667C5ull;

// `bits` must lie between 1 and 63: with 0 the right shift would be by 64, which is undefined.
inline uint64_t rotl(uint64_t value, int bits)
{
    return (value << bits) | (value >> (64 - bits));
}

inline uint64_t read64(const unsigned char *at)
{
    uint64_t value;
    // Copied rather than cast, since `at` may have any alignment.
    std::memcpy(&value, at, 8);
    return value;   // little-endian machines only, like the rest of the snapshot
}

inline uint32_t read32(const unsigned char *at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

inline uint64_t round(uint64_t lane, uint64_t input)
{
    lane += input * prime2;
    return rotl(lane, 31) * prime1;
}

inline uint64_t merge(uint64_t hash, uint64_t lane)
{
    hash ^= round(0, lane);
    return hash * prime1 + prime4;
}

// Runs the lanes over whole 32-byte stripes; returns the bytes used.
inline std::size_t stripes(uint64_t lanes[4], const unsigned char *data, std::size_t size)
{
    uint64_t a = lanes[0], b = lanes[1], c = lanes[2], d = lanes[3];
    std::size_t at = 0;
    for (; at + 32 <= size; at += 32) {
        a = round(a, read64(data + at));
        b = round(b, read64(data + at + 8));
        c = round(c, read64(data + at + 16));
        d = round(d, read64(data + at + 24));
    }
    lanes[0] = a;
    lanes[1] = b;
    lanes[2] = c;
    lanes[3] = d;
    return at;
}

} // namespace

void Checksum64::add(const void *data, std::size_t size)
{
    // An empty table's data may be null, which memcpy must never be given.
    if (size == 0)
        return;
    const auto *bytes = static_cast<const unsigned char *>(data);
    m_total += size;
    if (m_pendingSize > 0) {
        // With 20 bytes pending and 50 given, 12 complete the stripe; of the other 38, 32 are
        // hashed in place and 6 become the new rest.
        const std::size_t taken = std::min(size, sizeof m_pending - m_pendingSize);
        std::memcpy(m_pending + m_pendingSize, bytes, taken);
        m_pendingSize += taken;
        bytes += taken;
        size -= taken;
        // Going on with a partly filled buffer would set m_pendingSize to 0 below and lose these
        // bytes.
        if (m_pendingSize < sizeof m_pending)
            return;
        stripes(m_lanes, m_pending, sizeof m_pending);
        m_pendingSize = 0;
    }
    const std::size_t used = stripes(m_lanes, bytes, size);
    m_pendingSize = size - used;
    std::memcpy(m_pending, bytes + used, m_pendingSize);
}

uint64_t Checksum64::value() const
{
    uint64_t hash;
    // Under 32 bytes no stripe was ever mixed, so the lanes still hold their starting values.
    if (m_total >= 32) {
        hash = rotl(m_lanes[0], 1) + rotl(m_lanes[1], 7) + rotl(m_lanes[2], 12) + rotl(m_lanes[3], 18);
        for (const uint64_t lane : m_lanes)
            hash = merge(hash, lane);
    } else {
        hash = m_lanes[2] + prime5;   // the seed
    }
    hash += m_total;
    const unsigned char *at = m_pending;
    std::size_t left = m_pendingSize;
    // A rest of 15 bytes goes in as one group of 8, one of 4 and three single bytes.
    for (; left >= 8; left -= 8, at += 8) {
        hash ^= round(0, read64(at));
        hash = rotl(hash, 27) * prime1 + prime4;
    }
    if (left >= 4) {
        hash ^= uint64_t(read32(at)) * prime1;
        hash = rotl(hash, 23) * prime2 + prime3;
        left -= 4;
        at += 4;
    }
    for (; left > 0; --left, ++at) {
        hash ^= uint64_t(*at) * prime5;
        hash = rotl(hash, 11) * prime1;
    }
    // Multiplying carries changes only towards higher bits; the right shifts bring them back down
    // to the low ones.
    hash ^= hash >> 33;
    hash *= prime2;
    hash ^= hash >> 29;
    hash *= prime3;
    hash ^= hash >> 32;
    return hash;
}
