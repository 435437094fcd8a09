/*
 * Builds small ebook packages on disk from fixed text. The public writers differ only in the fault
 * they hand to one shared routine, which writes two chapters and a style sheet first and the
 * package document last. A fault changes the text of that document and nothing else, so the
 * content files are the same for a valid and a broken package. File writing goes through one
 * helper, whose false result stops the rest.
 */
#include "support/Packages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    // A bare file name works too: absolutePath() then gives the current folder. mkpath also
    // succeeds when the folder is already there.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    // write() may only fill QFile's buffer, so flush() is part of the result; otherwise a full
    // disk would show up at close, where nobody looks. Truncate removes the tail of a longer
    // earlier file.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

static QByteArray PackageText(std::optional<TPackageFault> fault)
{
    // An empty optional equals no enumerator, so with std::nullopt each of these tests is false
    // and the text comes out without a fault.
    const bool noMetadata = fault == TPackageFault::NoMetadata;
    const bool noManifest = fault == TPackageFault::NoManifest;
    const bool noSpine = fault == TPackageFault::NoSpine;
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const QByteArray root = fault == TPackageFault::WrongRoot ? "book" : "package";
    text += "<" + root + " xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\" unique-identifier=\"BookId\">\n";
    if (!noMetadata) {
        text += "  <metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                "    <dc:title>Sample &amp; Test</dc:title>\n"
                "    <dc:identifier id=\"BookId\">urn:uuid:0d6b1c3e-4a5f-4e1b-9a8e-2b7c6f1d9e01</dc:identifier>\n"
                "    <dc:language>en</dc:language>\n";
        // The wrong end tag stands where </metadata> belongs, so the XML breaks here, before the
        // manifest is reached.
        text += fault == TPackageFault::MalformedXml ? "  </manifest>\n" : "  </metadata>\n";
    }
    if (!noManifest) {
        text += "  <manifest>\n"
                "    <item id=\"ch1\" href=\"Text/chapter1.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
                "    <item id=\"ch2\" href=\"Text/chapter2.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
                "    <item id=\"css\" href=\"Styles/book.css\" media-type=\"text/css\"/>\n";
        // The spine below names ch3 as well, so the id stays consistent and the absent file is the
        // only fault.
        if (fault == TPackageFault::MissingManifestItem)
            text
                += "    <item id=\"ch3\" href=\"Text/chapter3-missing.xhtml\" media-type=\"application/xhtml+xml\"/>\n";
        text += "  </manifest>\n";
    }
    if (!noSpine) {
        text += "  <spine>\n    <itemref idref=\"ch1\"/>\n    <itemref idref=\"ch2\"/>\n";
        if (fault == TPackageFault::MissingManifestItem)
            text += "    <itemref idref=\"ch3\"/>\n";
        text += "  </spine>\n";
    }
    text += "</" + root + ">\n";
    return text;
}

static bool WritePackage(const QString &path, std::optional<TPackageFault> fault)
{
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    const QByteArray chapter = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Chapter</title></head>"
                               "<body><p>Text.</p></body></html>\n";
    return WriteBytes(folder + QStringLiteral("Text/chapter1.xhtml"), chapter)
        && WriteBytes(folder + QStringLiteral("Text/chapter2.xhtml"), chapter)
        && WriteBytes(folder + QStringLiteral("Styles/book.css"), "body { margin: 0; }\n")
        && WriteBytes(path, PackageText(fault));
}

bool WriteValidPackage(const QString &path)
{
    return WritePackage(path, std::nullopt);
}

bool WriteBrokenPackage(const QString &path, TPackageFault fault)
{
    return WritePackage(path, fault);
}
