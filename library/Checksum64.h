#pragma once

#include <QByteArrayView>
#include <cstdint>

// A 64-bit checksum of a byte stream, fed in pieces of any size: the XXH64 algorithm (seed 0),
// four independent lanes of multiply-rotate rounds, which reads memory at several gigabytes a
// second. It catches torn and corrupt files; it is no defence against a file made to deceive.
class Checksum64 {
public:
    void add(const void *data, std::size_t size);
    void add(QByteArrayView bytes) { add(bytes.data(), std::size_t(bytes.size())); }
    uint64_t value() const;

    static uint64_t of(const void *data, std::size_t size)
    {
        Checksum64 sum;
        sum.add(data, size);
        return sum.value();
    }

private:
    uint64_t m_lanes[4] = {0x9E3779B185EBCA87ull + 0xC2B2AE3D27D4EB4Full, 0xC2B2AE3D27D4EB4Full, 0,
                           0 - 0x9E3779B185EBCA87ull};
    unsigned char m_pending[32] = {};
    std::size_t m_pendingSize = 0;
    uint64_t m_total = 0;
};
