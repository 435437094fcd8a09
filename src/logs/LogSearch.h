#pragma once
#include "logs/LogReader.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

/// Where a text was found in a log: from `start` up to `end`.
struct TLogMatch
{
    TLogPos start;
    TLogPos end;
};

/// Finds `needle` in the log's lines known to `index`, ignoring case as QString::indexOf does: forward, the first
/// match that starts at or after `from`; backward, the last one that starts before it. Matches lie within one
/// line (a needle holds no line break). Reads blocks of a few megabytes at a time; a plain ASCII needle is looked
/// for in plain ASCII blocks byte by byte, without decoding them. Returns nothing when there is no match, or once
/// `stop` is set.
std::optional<TLogMatch> FindInLog(TLogReader &reader, const TLogLineIndex &index, const QString &needle, TLogPos from,
    bool backward, const std::atomic_bool &stop);

/// FindInLog on a thread of its own, going round the end of the log (or its start, backward) to where it began.
/// QThread's finished() tells the end; Match() then holds the result.
class TLogSearchJob : public QThread
{
    Q_OBJECT
public:
    TLogSearchJob(std::shared_ptr<const TSharedFile> file, const TLogLineIndex &index, const QString &needle,
        TLogPos from, bool backward, QObject *parent = nullptr);
    ~TLogSearchJob() override;

    void Stop() { m_stop = true; }
    std::optional<TLogMatch> Match() const { return m_match; }
    bool Backward() const { return m_backward; }

protected:
    void run() override;

private:
    const std::shared_ptr<const TSharedFile> m_file;
    const TLogLineIndex &m_index;
    const QString m_needle;
    const TLogPos m_from;
    const bool m_backward;
    std::atomic_bool m_stop = false;
    std::optional<TLogMatch> m_match;
};
