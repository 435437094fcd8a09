// zembrix-cli list: what publish would compile, one path per line, in the order it would compile them.
#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "cli/Output.h"
#include "cli/PackageSources.h"
#include "cli/ShardSources.h"
#include "cli/TerminalText.h"
#include "cli/UnnamablePackages.h"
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
    const TGathered gathered = options.shard ? GatherShard(sources, !options.noSubfolders, *options.shard, queue)
                                             : GatherPackages(sources, !options.noSubfolders, queue);

    // Converted and written in pieces, not per line; pieces small enough that the allocator reuses their memory
    // instead of asking the system for fresh pages each time. A line per path, quoted where it holds what a
    // terminal would act on (or a line break, which would make it two lines); with --null the paths as they are.
    constexpr qsizetype Piece = 16 * 1024;
    const QChar end = options.nullSeparated ? QChar(u'\0') : QChar(u'\n');
    QString text;
    text.reserve(Piece + 4096);
    TTextStore::TBuffer buffer;
    QString error;
    const int count = queue.Count();
    for (int row = 0; row < count; ++row) {
        const QStringView path = queue.View(row, buffer);
        if (options.nullSeparated)
            text += path;
        else
            text += QuotedName(path.toString());
        text += end;
        if (text.size() >= Piece) {
            if (!PrintOut(text, &error)) {
                PrintMessage(OutputFailedMessage(error));
                return ExitStatus::CannotStart;
            }
            text.resize(0);
        }
    }
    if (!PrintOut(text, &error)) {
        PrintMessage(OutputFailedMessage(error));
        return ExitStatus::CannotStart;
    }
    // What publish would count as failed without compiling it is said, and makes the list incomplete.
    const QList<QByteArray> unnamable = SortedUnnamable(gathered.unnamable);
    for (const QByteArray &path : unnamable)
        PrintMessage(UnnamableNotice(path));
    if (!unnamable.isEmpty())
        return ExitStatus::SomeFailed;
    if (gathered.found == 0 && !options.allowEmpty) {
        PrintMessage(QStringLiteral("no package files (.opf) in the PATHs given"));
        return ExitStatus::NothingFound;
    }
    return ExitStatus::AllPrinted;
}
