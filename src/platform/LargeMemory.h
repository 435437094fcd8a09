#pragma once
#include <cstddef>

/// Room for `bytes` bytes (a multiple of LargeMemoryUnit), for data of tens of megabytes that is filled once and kept:
/// where the system allows, it is backed by huge pages, so that filling it costs one page fault per 2 MB instead of
/// one per 4 KB. Never null; throws std::bad_alloc when there is no room.
void *AllocateLarge(std::size_t bytes);
/// Gives back room from AllocateLarge.
void FreeLarge(void *memory, std::size_t bytes);

/// The size AllocateLarge is best asked for in.
inline constexpr std::size_t LargeMemoryUnit = std::size_t(2) << 20;
