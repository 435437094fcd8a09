// zembrix-cli list: what publish would compile, one path per line, in the order it would compile them.
#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "cli/Output.h"
#include "cli/PackageSources.h"
#include "cli/ShardSources.h"
#include "platform/SortedListModel.h"

int RunListCommand(const TCliOptions &options)
{
    if (options.paths.isEmpty() && options.fromFile.isEmpty()) {
        PrintMessage(QStringLiteral("list needs at least one PATH or --from FILE"));
        return ExitStatus::BadUsage;
    }
    TPackageSources sources;
    const QString problem = CollectSources(options, sources);
    if (!problem.isEmpty()) {
        PrintMessage(problem);
        return ExitStatus::BadUsage;
    }
    TSortedListModel queue;
    if (options.shard)
        GatherShard(sources, !options.noSubfolders, *options.shard, queue);
    else
        GatherPackages(sources, !options.noSubfolders, queue);

    // Converted and written in pieces, not per line; pieces small enough that the allocator reuses their memory
    // instead of asking the system for fresh pages each time.
    constexpr qsizetype Piece = 16 * 1024;
    QString text;
    text.reserve(Piece + 4096);
    TTextStore::TBuffer buffer;
    const int count = queue.Count();
    for (int row = 0; row < count; ++row) {
        text += queue.View(row, buffer);
        text += QLatin1Char('\n');
        if (text.size() >= Piece) {
            PrintOut(text);
            text.resize(0);
        }
    }
    PrintOut(text);
    return ExitStatus::AllPrinted;
}
