#pragma once
#include "cli/PackageSources.h"
#include "queue/PackageShard.h"

class TSortedListModel;

/// As GatherPackages, keeping only the packages of `shard`. Each package is placed by the argument that yields it
/// first, in the order the queue takes them: the package files one by one (placed by their file names), then each
/// folder (placed by the path below it). A package that an earlier argument yields already is neither placed again
/// nor added, so the shards of a catalogue are a partition of what GatherPackages gives, and every machine that is
/// given the same arguments in the same order agrees on them, wherever it mounts the catalogue. What is gathered
/// besides counts the packages of every shard.
TGathered GatherShard(
    const TPackageSources &sources, bool includeSubfolders, const TShard &shard, TSortedListModel &queue);
