/*
 * Loads JSON text from disk and parses it strictly, turning failures into Chinese messages or
 * errno values. readFile() leaves spare bytes behind the content, and parse() uses them to hand
 * simdjson the same buffer without a copy. The parsed tree lives in m_parser and m_root points
 * into it, so elements and key views taken from it end with the next parse. repeatedKey() is a
 * separate check that parse() does not run.
 */
#include "JsonReader.h"

#include "HugePages.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Codes of one kind share a phrase, and a code not listed falls to the general one about
// structure. The phrase goes between a fixed prefix and a full stop, so it carries no punctuation
// of its own.
QString JsonReader::message(simdjson::error_code code)
{
    QString detail;
    switch (code) {
    case simdjson::EMPTY:
        detail = QStringLiteral("文本为空");
        break;
    case simdjson::UTF8_ERROR:
        detail = QStringLiteral("文本不是有效的 UTF-8");
        break;
    case simdjson::STRING_ERROR:
    case simdjson::UNCLOSED_STRING:
    case simdjson::UNESCAPED_CHARS:
        detail = QStringLiteral("字符串无效");
        break;
    case simdjson::NUMBER_ERROR:
        detail = QStringLiteral("数字无效");
        break;
    case simdjson::T_ATOM_ERROR:
    case simdjson::F_ATOM_ERROR:
    case simdjson::N_ATOM_ERROR:
        detail = QStringLiteral("字面量无效");
        break;
    case simdjson::DEPTH_ERROR:
        detail = QStringLiteral("嵌套层数过多");
        break;
    case simdjson::CAPACITY:
    case simdjson::MEMALLOC:
        detail = QStringLiteral("文本过大");
        break;
    default:
        detail = QStringLiteral("结构不正确");
        break;
    }
    return QStringLiteral("JSON 格式错误：") + detail + QStringLiteral("。");
}

std::optional<std::string_view> JsonReader::repeatedKey(simdjson::dom::object object)
{
    std::optional<std::string_view> smallest;
    const size_t count = object.size();
    if (count < 2)
        return smallest;
    // Comparing each key with those before it takes at most 120 comparisons for 16 keys and no
    // heap memory. Keys b, a, b, a first set smallest to b, then to a.
    if (count <= 16) {
        // Most objects are a sound, a record or a rule: a handful of keys.
        std::array<std::string_view, 16> seen;
        size_t n = 0;
        for (const auto field : object) {
            for (size_t i = 0; i < n; ++i) {
                if (seen[i] == field.key && (!smallest || field.key < *smallest))
                    smallest = field.key;
            }
            seen[n++] = field.key;
        }
        return smallest;
    }
    std::vector<std::string_view> keys;
    keys.reserve(count);
    for (const auto field : object)
        keys.push_back(field.key);
    std::sort(keys.begin(), keys.end());
    // Byte order of UTF-8 is code-point order, so the first repeat after sorting is the smallest.
    const auto repeat = std::adjacent_find(keys.begin(), keys.end());
    if (repeat != keys.end())
        smallest = *repeat;
    return smallest;
}

bool JsonReader::parse(const QByteArray &text, QString *error)
{
    simdjson::error_code code;
    const auto length = size_t(text.size());
    // Allocating before the parse gives the buffers addresses that can be advised before simdjson
    // fills them. A failed allocation only skips the advice: the parse below still runs and
    // returns its own code.
    if (length > (8u << 20) && m_parser.allocate(length) == simdjson::SUCCESS
        && m_parser.doc.allocate(length) == simdjson::SUCCESS) {
        // Sizes as simdjson's document and stage 1 allocate them for this capacity.
        adviseHugePages(m_parser.doc.tape.get(), length * sizeof(uint64_t));
        adviseHugePages(m_parser.doc.string_buf.get(), 5 * length / 3);
        adviseHugePages(m_parser.implementation->structural_indexes.get(), length * sizeof(uint32_t));
    }
    // simdjson may read past the end of the text, by up to its padding. The last argument tells it
    // whether to copy the text into a padded buffer first; false needs the spare capacity tested
    // here.
    if (size_t(text.capacity() - text.size()) >= simdjson::SIMDJSON_PADDING)
        code = m_parser.parse(reinterpret_cast<const uint8_t *>(text.constData()), length, false).get(m_root);
    else
        code = m_parser.parse(reinterpret_cast<const uint8_t *>(text.constData()), length, true).get(m_root);
    if (code == simdjson::SUCCESS && !m_root.is_object() && !m_root.is_array()) {
        if (error)
            *error = QStringLiteral("JSON 格式错误：最外层必须是数组或对象。");
        return false;
    }
    if (code != simdjson::SUCCESS) {
        if (error)
            *error = message(code);
        return false;
    }
    return true;
}

bool JsonReader::readFile(const QString &path, QByteArray *bytes, int *errorNumber)
{
    const QByteArray native = QFile::encodeName(path);
    // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer before the file type
    // could be checked.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *errorNumber = errno;
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        *errorNumber = errno;
        ::close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        // A folder or a FIFO in place of the file: never block on it.
        *errorNumber = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return false;
    }
    QByteArray content;
    // The extra byte leaves room for the read that finds the end. For 1000 bytes the first read
    // asks for 1001 and gets 1000, the next asks for 1 and gets 0; without it the buffer would
    // double just to learn that nothing is left.
    qsizetype capacity = qsizetype(info.st_size) + qsizetype(simdjson::SIMDJSON_PADDING) + 1;
    content.resize(capacity);
    adviseHugePages(content.constData(), size_t(capacity));
    qsizetype size = 0;
    for (;;) {
        if (capacity - size <= qsizetype(simdjson::SIMDJSON_PADDING)) {
            // The file grew while being read.
            capacity *= 2;
            content.resize(capacity);
        }
        const ssize_t got = ::read(fd, content.data() + size, size_t(capacity - size - qsizetype(simdjson::SIMDJSON_PADDING)));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            *errorNumber = errno;
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        size += got;
    }
    ::close(fd);
    // Keep the spare bytes allocated (and zeroed) so the reader can parse in place.
    std::memset(content.data() + size, 0, size_t(capacity - size));
    // Truncating lowers size() but keeps the capacity, and parse() measures the difference.
    content.truncate(size);
    *bytes = std::move(content);
    *errorNumber = 0;
    return true;
}
