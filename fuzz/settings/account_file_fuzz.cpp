// korvimag-account.ini as any file may hold it. Besides surviving every input: what was read and
// is written again reads back as the same values, and the file written holds one line per value,
// each a known key, with no control character inside a line.

#include "settings/account_file.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace korv;

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "account_file_fuzz: %s\n", what);
    std::abort();
}

void checkWrittenFile(const QByteArray& file, const AccountFileValues& values) {
    require(file.endsWith('\n'), "the file does not end with a line end");
    const QList<QByteArray> lines = file.chopped(1).split('\n');
    require(lines.size() == 3 + values.trustedKeys.size(), "not one line per value");
    require(lines[0] == "KorvimagAccount=1", "the first line is not the file's mark");
    require(lines[1].startsWith("Login="), "the second line is not the login");
    require(lines[2].startsWith("Security="), "the third line is not the security");
    for (qsizetype i = 3; i < lines.size(); ++i) require(lines[i].startsWith("TrustedKey="), "an unknown line");
    for (const QByteArray& line : lines)
        for (char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            require(byte >= 0x20 && byte != 0x7F, "a control character inside a line");
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const AccountFileValues read = parseAccountFile(file);
    for (const TrustedKey& key : read.trustedKeys) {
        require(key.port >= 1 && key.port <= 65535, "a trusted key's port is out of range");
        require(key.sha256.size() == 32, "a trusted key is not 32 bytes");
    }
    const QByteArray written = formatAccountFile(read);
    checkWrittenFile(written, read);
    require(parseAccountFile(written) == read, "what was read reads back differently once written");
    return 0;
}
