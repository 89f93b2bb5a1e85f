// Recognising a picture by its first bytes: any bytes, any length.

#include "converter/source_type.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray head = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)korv::converter::recogniseSource(head);
    return 0;
}
