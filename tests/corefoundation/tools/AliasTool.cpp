// Writes the alias record of a path as hexadecimal digits, so that a test
// resolves alias data that another process made.
#include <cstdio>

#include "corefoundation/FileManager.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    FileManager::FSAliasRecord record(framework::New<framework::FolderItem>(argv[1]), nullptr);
    const auto bytes = record.MemoryBlock();
    if (bytes.IsNil()) return 1;
    for (int64_t i = 0; i < bytes->Size(); ++i) std::printf("%02x", bytes->Data()[i]);
    std::printf("\n");
    return 0;
}
