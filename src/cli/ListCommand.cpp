// zembrix-cli list: what publish would compile, one path per line, in the order it would compile them.
#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "cli/Output.h"
#include "cli/PackageSources.h"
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
    GatherPackages(sources, !options.noSubfolders, queue);

    // Written in large pieces: a list of a hundred thousand packages is one write per megabyte, not per line.
    constexpr qsizetype Piece = 1 << 20;
    QByteArray out;
    out.reserve(Piece + 4096);
    TTextStore::TBuffer buffer;
    const int count = queue.Count();
    for (int row = 0; row < count; ++row) {
        out += queue.View(row, buffer).toLocal8Bit();
        out += '\n';
        if (out.size() >= Piece) {
            PrintOutBytes(out);
            out.clear();
        }
    }
    PrintOutBytes(out);
    return ExitStatus::AllPrinted;
}
