// Compiling only what changed, below the batch command: the inputs found for a package, the ledger of what printed,
// and the check that decides "unchanged". Real files in temporary folders; coarse file systems simulated by changing
// the stamps on their way in.
#include "platform/FileStat.h"
#include "printrun/InputLedger.h"
#include "printrun/PackageInputs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 Hour = 3600LL * 1000000000;

bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool touch(const QString &path, const QDateTime &time)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

// Overwrites `path` in place with as many other bytes.
bool editSameSize(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return false;
    bytes[0] = bytes.at(0) == 'X' ? 'Y' : 'X';
    return file.seek(0) && file.write(bytes) == bytes.size();
}

#ifndef Q_OS_WIN
qint64 modifiedNs(const QString &path)
{
    return StatEntry(NativeBytes(path)).modifiedNs;
}

bool setModified(const QString &path, qint64 ns)
{
    const timespec times[2] = { { 0, UTIME_OMIT }, { static_cast<time_t>(ns / 1000000000), ns % 1000000000 } };
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}
#endif

// A catalogue with both layouts: a book with a folder of its own (with its container folder above), and two
// packages sharing one folder.
//   own/META-INF/container.xml
//   own/OEBPS/content.opf        Text/ch1.xhtml, Styles/style.css (which names ../Images/bg.png, unlisted)
//   own/OEBPS/Images/logo.png -> ../../Assets/logo-a.png
//   own/Assets/logo-a.png, logo-b.png
//   shared/a.opf, shared/b.opf   a/ch1.xhtml, a/style.css (which names img.png, unlisted)
//   compiler/quarVel, compiler/lib/data.bin
struct TRig
{
    std::unique_ptr<QTemporaryDir> dir;
    TInputFinder finder;
    std::unique_ptr<TInputLedger> ledger;
    THash128 compiler;
    QByteArray wine = "wine";

    QString Path(const QString &relative) const { return dir->filePath(relative); }
    QString Own() const { return Path(u"own/OEBPS/content.opf"_s); }
    QString Shared() const { return Path(u"shared/a.opf"_s); }

    bool Make()
    {
        dir = std::make_unique<QTemporaryDir>();
        const QByteArray opf = "<?xml version=\"1.0\"?>\n<package><metadata/><manifest>"
                               "<item id=\"c1\" href=\"Text/ch1.xhtml\"/><item id=\"s\" href=\"Styles/style.css\"/>"
                               "</manifest><spine><itemref idref=\"c1\"/></spine></package>\n";
        const QByteArray shared = "<package><manifest><item href=\"a/ch1.xhtml\"/><item href=\"a/style.css\"/>"
                                  "</manifest></package>\n";
        bool ok = dir->isValid() && write(Path(u"own/META-INF/container.xml"_s), "<container/>") && write(Own(), opf)
            && write(Path(u"own/OEBPS/Text/ch1.xhtml"_s), "<html><link href=\"../Styles/style.css\"/>One</html>")
            && write(Path(u"own/OEBPS/Styles/style.css"_s), "body { background: url('../Images/bg.png') }")
            && write(Path(u"own/OEBPS/Images/bg.png"_s), "PNG background")
            && write(Path(u"own/Assets/logo-a.png"_s), "logo AAAA")
            && write(Path(u"own/Assets/logo-b.png"_s), "logo BBBB")
            && QFile::link(u"../../Assets/logo-a.png"_s, Path(u"own/OEBPS/Images/logo.png"_s))
            && write(Shared(), shared) && write(Path(u"shared/b.opf"_s), shared)
            && write(Path(u"shared/a/ch1.xhtml"_s), "<html><img src=\"picture.png\"/></html>")
            && write(Path(u"shared/a/style.css"_s), "@import 'more.css'; p { background: url(img.png) }")
            && write(Path(u"shared/a/img.png"_s), "PNG image") && write(Path(u"shared/a/picture.png"_s), "PNG picture")
            && QFile::link(u"own/OEBPS"_s, Path(u"linked"_s)) && write(Path(u"alt/content.opf"_s), opf)
            && write(Path(u"compiler/quarVel"_s), "compiler 1.0") && write(Path(u"compiler/lib/data.bin"_s), "data");
        compiler = CompilerFolderHash(Path(u"compiler"_s));
        return ok && !compiler.IsNull() && Reopen();
    }
    bool Reopen()
    {
        ledger = std::make_unique<TInputLedger>();
        return ledger->Open(Path(u"Zembrix.ledger"_s), nullptr);
    }
    TChangeVerdict Judge(const QString &package)
    {
        TChangeCheck check(*ledger, finder, compiler, wine);
        return check.Judge(package);
    }
    // What a run does: judge, and record the package as printed when it was compiled.
    bool Print(const QString &package)
    {
        TChangeCheck check(*ledger, finder, compiler, wine);
        const TChangeVerdict verdict = check.Judge(package);
        if (verdict.unchanged || !verdict.capture || !verdict.capture->alwaysCompile.isEmpty())
            return verdict.unchanged;
        return ledger->Forget({ package }) && ledger->Record(package, check.RecordOf(*verdict.capture));
    }
};

// The stamps a FAT file system gives: times in steps of two seconds, no status-change time of its own.
[[maybe_unused]] TEntryStat fatStamps(const TEntryStat &stat)
{
    TEntryStat coarse = stat;
    coarse.modifiedNs = stat.modifiedNs / 2000000000 * 2000000000;
    coarse.changedNs = coarse.modifiedNs;
    return coarse;
}

// A file system with times in whole seconds.
TEntryStat secondStamps(const TEntryStat &stat)
{
    TEntryStat coarse = stat;
    coarse.modifiedNs = stat.modifiedNs / 1000000000 * 1000000000;
    coarse.changedNs = stat.changedNs / 1000000000 * 1000000000;
    return coarse;
}

struct TRow
{
    const char *name;
    bool shared; ///< the package in the shared folder, else the one with a folder of its own
    bool sameTick; ///< recorded in the same tick as the files were written, else an hour later (a nightly run)
    TStampFilter stamps;
    std::function<bool(TRig &)> change;
    bool compiled; ///< what the change must lead to
    std::function<bool(TRig &)> prepare = {}; ///< done before the first print
    bool throughLink = false; ///< the own book's package reached through "linked", a link to its folder
};

const QList<TRow> &rows()
{
    static const QList<TRow> table = {
        { "same-size edit within one timestamp tick", false, true, secondStamps,
            [](TRig &r) {
                const QString chapter = r.Path(u"own/OEBPS/Text/ch1.xhtml"_s);
                const QDateTime before = QFileInfo(chapter).lastModified();
                return editSameSize(chapter) && touch(chapter, before);
            },
            true },
#ifndef Q_OS_WIN
        { "replaced by tar extraction with an old time, then mv", false, false, {},
            [](TRig &r) {
                const QString target = r.Path(u"own/OEBPS/Text/ch1.xhtml"_s);
                const QString extracted = r.Path(u"ch1.xhtml.tar-tmp"_s);
                QFile original(target);
                if (!original.open(QIODevice::ReadOnly))
                    return false;
                QByteArray bytes = original.readAll();
                bytes[0] = 'X';
                return write(extracted, bytes) && setModified(extracted, modifiedNs(target))
                    && ::rename(QFile::encodeName(extracted).constData(), QFile::encodeName(target).constData()) == 0;
            },
            true },
#endif
        { "an image named only from a style sheet (shared folder)", true, false, {},
            [](TRig &r) { return editSameSize(r.Path(u"shared/a/img.png"_s)); }, true },
        { "an image named only from a style sheet (own folder)", false, false, {},
            [](TRig &r) { return editSameSize(r.Path(u"own/OEBPS/Images/bg.png"_s)); }, true },
        { "a file added to the book's folder", false, false, {},
            [](TRig &r) { return write(r.Path(u"own/OEBPS/Fonts/new.ttf"_s), "font"); }, true },
        { "a file named but missing appears (shared folder)", true, false, {},
            [](TRig &r) { return write(r.Path(u"shared/a/more.css"_s), "p {}"); }, true },
        { "a container file changed", false, false, {},
            [](TRig &r) { return editSameSize(r.Path(u"own/META-INF/container.xml"_s)); }, true },
#ifndef Q_OS_WIN
        { "the compiler upgraded (same size, same time, other bytes)", false, false, {},
            [](TRig &r) {
                const QString program = r.Path(u"compiler/quarVel"_s);
                const qint64 before = modifiedNs(program);
                if (!write(program, "compiler 2.0") || !setModified(program, before))
                    return false;
                r.compiler = CompilerFolderHash(r.Path(u"compiler"_s));
                return true;
            },
            true },
#endif
        { "another file in the compiler's folder", false, false, {},
            [](TRig &r) {
                r.compiler = write(r.Path(u"compiler/lib/extra.bin"_s), "x") ? CompilerFolderHash(r.Path(u"compiler"_s))
                                                                             : THash128();
                return true;
            },
            true },
        { "another Wine command", false, false, {},
            [](TRig &r) {
                r.wine = "/opt/wine-9/bin/wine";
                return true;
            },
            true },
        { "the package file itself", false, false, {}, [](TRig &r) { return editSameSize(r.Own()); }, true },
        { "the package file itself (shared folder)", true, false, {}, [](TRig &r) { return editSameSize(r.Shared()); },
            true },
#ifndef Q_OS_WIN
        { "a future time, kept through a same-size edit", false, false, {},
            [](TRig &r) {
                // Recorded while the time was in the future: the edit keeps that time.
                const QString chapter = r.Path(u"own/OEBPS/Text/ch1.xhtml"_s);
                const qint64 future = modifiedNs(chapter);
                return editSameSize(chapter) && setModified(chapter, future);
            },
            true, [](TRig &r) { return setModified(r.Path(u"own/OEBPS/Text/ch1.xhtml"_s), NowNs() + 24 * Hour); } },
        { "a file system with 2 s timestamps (simulated)", false, true, fatStamps,
            [](TRig &r) {
                const QString chapter = r.Path(u"own/OEBPS/Text/ch1.xhtml"_s);
                const qint64 before = modifiedNs(chapter);
                return editSameSize(chapter) && setModified(chapter, before);
            },
            true },
        { "a linked asset retargeted", false, false, {},
            [](TRig &r) {
                const QString link = r.Path(u"own/OEBPS/Images/logo.png"_s);
                return QFile::remove(link) && QFile::link(u"../../Assets/logo-b.png"_s, link);
            },
            true },
#endif
        { "the ledger damaged", false, false, {},
            [](TRig &r) {
                QFile file(r.Path(u"Zembrix.ledger"_s));
                return file.open(QIODevice::Append) && file.write("0123456789abcdef + garbage\n") > 0
                    && (file.close(), r.Reopen());
            },
            true },
        { "the ledger deleted", false, false, {},
            [](TRig &r) { return QFile::remove(r.Path(u"Zembrix.ledger"_s)) && r.Reopen(); }, true },
        { "the previous run killed in the middle of the package", false, false, {},
            [](TRig &r) {
                // Forgotten before its compiler started; the kill came before it could be recorded again.
                return r.ledger->Forget({ r.Own() }) && r.Reopen();
            },
            true },
        { "a book reached through a link to its folder: a file added", false, false, {},
            [](TRig &r) { return write(r.Path(u"own/OEBPS/Fonts/new.ttf"_s), "font"); }, true, {}, true },
        { "the link to a book's folder pointed at another copy", false, false, {},
            [](TRig &r) { return QFile::remove(r.Path(u"linked"_s)) && QFile::link(u"alt"_s, r.Path(u"linked"_s)); },
            true, {}, true },
        { "nothing changed", false, false, {}, [](TRig &) { return true; }, false },
        { "nothing changed (through a link)", false, false, {}, [](TRig &) { return true; }, false, {}, true },
        { "nothing changed (shared folder)", true, false, {}, [](TRig &) { return true; }, false },
        { "touched without a content change", false, false, {},
            [](TRig &r) { return touch(r.Path(u"own/OEBPS/Text/ch1.xhtml"_s), QDateTime::currentDateTimeUtc()); },
            false },
        { "a file of another book in the shared folder changed", true, false, {},
            [](TRig &r) { return write(r.Path(u"shared/b/other.xhtml"_s), "<html/>"); }, false },
    };
    return table;
}

} // namespace

class TestInputLedger : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void neverAStaleSkip_data();
    void neverAStaleSkip();
    void unchanged_isDecidedByStampsAlone_andATouchIsHashedOnce();
    void uncheckablePackages_areAlwaysCompiled_data();
    void uncheckablePackages_areAlwaysCompiled();
    void references_data();
    void references();
    void ledger_keepsOddNamesAndSurvivesATornLastLine();
};

void TestInputLedger::initTestCase()
{
#ifdef Q_OS_WIN
    // Links, inodes and change times are what this is about; Windows has the content hash alone.
    QSKIP("file stamps and links as POSIX systems have them");
#endif
}

void TestInputLedger::neverAStaleSkip_data()
{
    QTest::addColumn<int>("row");
    for (int row = 0; row < rows().size(); ++row)
        QTest::newRow(rows().at(row).name) << row;
}

void TestInputLedger::neverAStaleSkip()
{
    QFETCH(int, row);
    const TRow &test = rows().at(row);
    TRig rig;
    QVERIFY(rig.Make());
    rig.finder.SetStampFilter(test.stamps);
    // A nightly run: the files were last written well before it.
    if (!test.sameTick)
        rig.finder.SetClock([] { return NowNs() + Hour; });
    if (test.prepare)
        QVERIFY(test.prepare(rig));
    const QString package
        = test.throughLink ? rig.Path(u"linked/content.opf"_s) : (test.shared ? rig.Shared() : rig.Own());
    QVERIFY(!rig.Judge(package).unchanged); // no earlier print
    QVERIFY(rig.Print(package));
    QVERIFY2(test.change(rig), "the change could not be made");
    QVERIFY(rig.Reopen());
    const TChangeVerdict verdict = rig.Judge(package);
    QVERIFY2(verdict.unchanged != test.compiled, qPrintable(u"reason: "_s + verdict.reason));
    if (test.compiled)
        QVERIFY(!verdict.reason.isEmpty());
}

void TestInputLedger::unchanged_isDecidedByStampsAlone_andATouchIsHashedOnce()
{
    TRig rig;
    QVERIFY(rig.Make());
    rig.finder.SetClock([] { return NowNs() + Hour; });
    QVERIFY(rig.Print(rig.Own()));
    const qint64 read = rig.finder.BytesRead();
    QVERIFY(read > 0);
    TChangeVerdict verdict = rig.Judge(rig.Own());
    QVERIFY(verdict.unchanged && !verdict.hashed);
    QCOMPARE(rig.finder.BytesRead(), read);

    QVERIFY(touch(rig.Path(u"own/OEBPS/Styles/style.css"_s), QDateTime::currentDateTimeUtc().addSecs(-60)));
    verdict = rig.Judge(rig.Own());
    QVERIFY(verdict.unchanged && verdict.hashed);
    // The new stamps were recorded: from the next run on (a new ledger reader), stamps alone decide again.
    QVERIFY(rig.Reopen());
    const qint64 afterTouch = rig.finder.BytesRead();
    verdict = rig.Judge(rig.Own());
    QVERIFY(verdict.unchanged && !verdict.hashed);
    QCOMPARE(rig.finder.BytesRead(), afterTouch);
}

void TestInputLedger::uncheckablePackages_areAlwaysCompiled_data()
{
    QTest::addColumn<QString>("file"); // a file written beside the own book's package
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("link"); // a link made at `file` to this target instead
    QTest::addColumn<QString>("said");
    QTest::newRow("remote resource in the package")
        << u"own/OEBPS/content.opf"_s
        << QByteArray("<package><manifest><item href=\"https://example.com/font.ttf\"/></manifest></package>")
        << QString() << u"remote resource"_s;
    QTest::newRow("a style sheet naming a file outside the book")
        << u"own/OEBPS/Styles/style.css"_s
        << QByteArray("p { background: url(../../../../../../../../../../../../etc/hostname) }") << QString()
        << u"outside"_s;
#ifndef Q_OS_WIN
    QTest::newRow("a link leading outside the book")
        << u"own/OEBPS/Images/passwd.png"_s << QByteArray() << u"/etc/passwd"_s << u"outside"_s;
    QTest::newRow("a pipe in the book's folder")
        << u"own/OEBPS/Images/pipe.png"_s << QByteArray() << u"fifo"_s << u"no plain file"_s;
#endif
}

void TestInputLedger::uncheckablePackages_areAlwaysCompiled()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, link);
    QFETCH(QString, said);
    TRig rig;
    QVERIFY(rig.Make());
    if (link == u"fifo"_s) {
#ifndef Q_OS_WIN
        QCOMPARE(::mkfifo(QFile::encodeName(rig.Path(file)).constData(), 0600), 0);
#endif
    } else if (!link.isEmpty()) {
        QVERIFY(QFile::link(link, rig.Path(file)));
    } else {
        QVERIFY(write(rig.Path(file), bytes));
    }
    const TChangeVerdict verdict = rig.Judge(rig.Own());
    QVERIFY(!verdict.unchanged);
    QVERIFY2(verdict.reason.contains(said), qPrintable(verdict.reason));
    QVERIFY(verdict.capture && !verdict.capture->alwaysCompile.isEmpty());
}

void TestInputLedger::references_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<QByteArray>>("local");
    QTest::addColumn<QList<QByteArray>>("remote");
    using L = QList<QByteArray>;
    QTest::newRow("markup") << QByteArray("<img src=\"a.png\"/><a href='b.xhtml#x'>x</a><svg xlink:href=\"c.svg\"/>")
                            << L { "a.png", "b.xhtml", "c.svg" } << L {};
    QTest::newRow("style sheet") << QByteArray("@import \"x.css\"; p{background:url( 'i.png' )} q{src:url(f.ttf)}")
                                 << L { "i.png", "f.ttf", "x.css" } << L {};
    QTest::newRow("escapes") << QByteArray("<img src=\"My%20Pic.png?v=1\"/><a href=\"a&amp;b.html\"/>")
                             << L { "My%20Pic.png", "My Pic.png", "a&b.html" } << L {};
    QTest::newRow("srcset") << QByteArray("<img srcset=\"s.png 1x, l.png 2x\"/>") << L { "s.png", "l.png" } << L {};
    QTest::newRow("remote and fragments")
        << QByteArray("<a href=\"https://x.org/\"/><a href=\"#top\"/>") << L {} << L { "https://x.org/" };
    QTest::newRow("not an attribute") << QByteArray("<p data-href=\"no.png\">href</p>") << L {} << L {};
}

void TestInputLedger::references()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<QByteArray>, local);
    QFETCH(QList<QByteArray>, remote);
    QList<QByteArray> foundLocal;
    QList<QByteArray> foundRemote;
    ReferencesIn(text, foundLocal, foundRemote);
    QCOMPARE(foundLocal, local);
    QCOMPARE(foundRemote, remote);
}

void TestInputLedger::ledger_keepsOddNamesAndSurvivesATornLastLine()
{
    TRig rig;
    QVERIFY(rig.Make());
    rig.finder.SetClock([] { return NowNs() + Hour; });
#ifndef Q_OS_WIN
    // A name that is no UTF-8, with a tab and a line break in it, in the book's folder.
    const QByteArray odd = QFile::encodeName(rig.Path(u"own/OEBPS/Images/"_s)) + QByteArray("b\xe4r\tx\ny.png");
    const int fd = ::open(odd.constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "odd", 3), ssize_t(3));
    ::close(fd);
#endif
    QVERIFY(rig.Print(rig.Own()));
    QVERIFY(rig.Print(rig.Shared()));
    QVERIFY(rig.Reopen());
    QCOMPARE(rig.ledger->Count(), 2);
    TChangeVerdict verdict = rig.Judge(rig.Own());
    QVERIFY2(verdict.unchanged && !verdict.hashed, qPrintable(verdict.reason));
#ifndef Q_OS_WIN
    bool seen = false;
    for (const TInputEntry &entry : rig.ledger->Find(rig.Own())->entries)
        seen = seen || entry.path == odd;
    QVERIFY(seen);
#endif

    // A kill while a record was written tears the last line: that record is lost, the others stay, no damage.
    const QByteArray line = TInputLedger::RecordLine(rig.Own(), *rig.ledger->Find(rig.Own()));
    QVERIFY(rig.ledger->Forget({ rig.Own() }));
    {
        QFile file(rig.Path(u"Zembrix.ledger"_s));
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write(line.left(line.size() / 2)) > 0);
    }
    QVERIFY(rig.Reopen());
    QVERIFY(rig.ledger->Damage().isEmpty());
    QCOMPARE(rig.ledger->Count(), 1);
    QVERIFY(!rig.Judge(rig.Own()).unchanged);
    QVERIFY(rig.Judge(rig.Shared()).unchanged);
    // The torn line is gone from the file, so what is appended next is read whole.
    QVERIFY(rig.Print(rig.Own()));
    QVERIFY(rig.Reopen());
    QVERIFY(rig.ledger->Damage().isEmpty());
    QCOMPARE(rig.ledger->Count(), 2);
#ifndef Q_OS_WIN
    ::unlink(odd.constData()); // a name Qt's removal of the folder cannot reach
#endif
}

QTEST_GUILESS_MAIN(TestInputLedger)
#include "tst_inputledger.moc"
