#include "platform/LargeMemory.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <new>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

void *AllocateLarge(std::size_t bytes)
{
#ifdef Q_OS_LINUX
    // Huge pages back only whole, aligned 2 MB: map more, then give back what lies outside the aligned room.
    const std::size_t unit = LargeMemoryUnit;
    void *mapped = mmap(nullptr, bytes + unit, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + unit - 1) / unit * unit;
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (aligned + bytes < start + bytes + unit)
        munmap(reinterpret_cast<void *>(aligned + bytes), start + bytes + unit - (aligned + bytes));
    void *memory = reinterpret_cast<void *>(aligned);
    // A hint only: where huge pages are off, the room works all the same.
    madvise(memory, bytes, MADV_HUGEPAGE);
    return memory;
#else
    void *memory = std::malloc(bytes);
    if (!memory)
        throw std::bad_alloc();
    return memory;
#endif
}

void FreeLarge(void *memory, std::size_t bytes)
{
#ifdef Q_OS_LINUX
    munmap(memory, bytes);
#else
    Q_UNUSED(bytes)
    std::free(memory);
#endif
}
