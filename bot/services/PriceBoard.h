#pragma once
// The current-price board: the cells of the current-price window, one per pair and column, each with its caption
// and font colour. The window builds its rows on it and shows what the engine writes here. A cell is named "lbl" +
// the pair with "/" replaced by "_" + a column word ("" for the row's own cell, "buy", "sell", "short",
// "shorttolong"). A missing cell reads as empty (colour 0) and ignores writes.
// Any thread: one mutex guards the cells; every call copies in or out under it.

#include <QtCore/qhash.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <mutex>

class PriceBoard
{
public:
    struct Cell
    {
        QString caption;
        qint64 colour = 0;
    };

    // The row name of a pair: "lbl" + the pair with "/" replaced by "_".
    static QString rowName(const QString& pair);

    // Creates the five cells of a pair's row (empty captions, colour 0); an existing cell is kept.
    void addRow(const QString& pair);
    // Creates one cell; an existing one is kept.
    void addCell(const QString& name);
    // Removes every cell.
    void clear();

    bool contains(const QString& name) const;
    QString caption(const QString& name) const;
    qint64 colour(const QString& name) const;
    void setCaption(const QString& name, const QString& caption);
    void setColour(const QString& name, qint64 colour);
    // Sets the colour only when the cell's colour is 0; true when it was set.
    bool setColourOverZero(const QString& name, qint64 colour);

private:
    mutable std::mutex m_mutex;
    QHash<QString, Cell> m_cells;
};

// The program's board.
PriceBoard& priceBoard();
