#pragma once
#include <QString>

// The texts of Help > About, kept together so that a distributor finds them in one place.

inline const QString AboutTitle = QStringLiteral("Zembrix 2.1");
inline const QString AboutDescription = QStringLiteral("A bulk compiler of Reader ebooks.");
// One line for Zembrix, one for the compiler it drives, one for the library that compiler builds with.
inline const QString AboutCredits = QStringLiteral("Zembrix: written by the Zembrix team.\r\n"
                                                   "quarVEL: the ebook compiler, by its own authors.\r\n"
                                                   "quarVEL's compilation library, by its own authors.");
// Shown under the credits in every About box.
inline const QString AboutFreewareNote = QStringLiteral(
    "Zembrix is freeware: free to use and to give away. No warranty of any kind; use it at your own risk.");
// The product's page, opened by the Webpage button. A distributor sets the real page here; the query part
// tells the page which program asked.
inline const QString AboutProductPage = QStringLiteral("https://www.zembrix.example/product.php?software=Zembrix");
