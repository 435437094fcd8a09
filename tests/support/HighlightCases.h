#pragma once
#include <QString>
#include <QTest>

// Error logs and the block of each that the viewer highlights, shared by the test of the highlight range
// and the test of what the viewer's box shows. `start` is the 0-based place of the block in the log as the
// box holds it (every line ending in CR LF), -1 when nothing is highlighted; `block` its exact characters.
inline void AddHighlightCases()
{
    using namespace Qt::StringLiterals;
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("block");

    QTest::newRow("marker in the first paragraph")
        << u"ERROR: bad tag\r\nin line 3\r\n\r\nsee the guide\r\nfor tags\r\n\r\nlast\r\n"_s << 0
        << u"ERROR: bad tag\r\nin line 3\r\n\r\nsee the guide\r\nfor tags\r"_s;
    QTest::newRow("marker in a later paragraph")
        << u"[ERROR_FOUND]\r\nBuilding\r\n\r\nfile a.html: ERROR: no title\r\n\r\nhint\r\n\r\ndone\r\n"_s << 40
        << u"ERROR: no title\r\n\r\nhint\r"_s;
    QTest::newRow("two empty lines after the marker's paragraph")
        << u"ERROR: a\r\nb\r\n\r\n\r\nc\r\n\r\nd\r\n"_s << 0 << u"ERROR: a\r\nb\r\n\r"_s;
    QTest::newRow("three empty lines after the marker's paragraph")
        << u"ERROR: a\r\n\r\n\r\n\r\nb\r\n"_s << 0 << u"ERROR: a\r\n\r"_s;
    QTest::newRow("several markers: the first one counts")
        << u"ERROR: one\r\n\r\nERROR: two\r\n\r\nERROR: three\r\n"_s << 0 << u"ERROR: one\r\n\r\nERROR: two\r"_s;
    QTest::newRow("lower-case marker") << u"note\r\nan error: here\r\n\r\nnext\r\n\r\nend\r\n"_s << 9
                                       << u"error: here\r\n\r\nnext\r"_s;
    QTest::newRow("mixed-case marker") << u"eRRoR: x\r\n\r\ny\r\n\r\nz\r\n"_s << 0 << u"eRRoR: x\r\n\r\ny\r"_s;
    QTest::newRow("marker without the space") << u"ERROR:no space\r\n\r\nx\r\n\r\ny\r\n"_s << -1 << QString();
    QTest::newRow("marker with a tab, then a real one")
        << u"ERROR:\tx\r\n\r\nERROR: y\r\n\r\nz\r\n\r\n"_s << 12 << u"ERROR: y\r\n\r\nz\r"_s;
    QTest::newRow("marker paragraph last with a final empty line")
        << u"head\r\n\r\nERROR: x\r\ny\r\n\r\n"_s << 8 << u"ERROR: x\r\ny\r"_s;
    QTest::newRow("no empty line after the marker: to the end")
        << u"head\r\n\r\nERROR: x\r\ny\r\n"_s << 8 << u"ERROR: x\r\ny\r\n"_s;
    QTest::newRow("one empty line after the marker, not at the end: to the end")
        << u"ERROR: x\r\n\r\ny\r\nz\r\n"_s << 0 << u"ERROR: x\r\n\r\ny\r\nz\r\n"_s;
    QTest::newRow("marker ending the log") << u"x\r\nERROR: \r\n"_s << 3 << u"ERROR: \r\n"_s;
    QTest::newRow("no marker") << u"all fine\r\n\r\nreally\r\n"_s << -1 << QString();
    QTest::newRow("empty text") << QString() << -1 << QString();
    QTest::newRow("accented letters before the marker")
        << u"Übersetzung läuft\r\nERROR: Datei fehlt: äöü\r\n\r\nweiter\r\n\r\nEnde\r\n"_s << 19
        << u"ERROR: Datei fehlt: äöü\r\n\r\nweiter\r"_s;
    QTest::newRow("lone LF breaks are held as CR LF") << u"ERROR: a\n\nb\n\nc"_s << 0 << u"ERROR: a\r\n\r\nb\r"_s;
}
