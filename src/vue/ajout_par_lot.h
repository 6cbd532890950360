#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QTextFormat>

#include <optional>

class QTextEdit;

// The batched append of a poll's received lines: the paragraphs QTextEdit::append would give them
// one by one, with the rich-text reader run only for the lines whose formats are not known yet.
class AjoutParLot
{
public:
    // Appends lignes[premiere..] to the end of the view's document, in one edit.
    void ajouter(QTextEdit& vue, const QStringList& lignes, qsizetype premiere);

private:
    // The formats QTextEdit::append gives a received line, and what they depend on: the formats at
    // the view's cursor and what the rich-text reader takes from the document.
    struct FormatsRx
    {
        struct Sources
        {
            QTextBlockFormat bloc_curseur;
            QTextCharFormat texte_curseur;
            QFont police;
            QString feuille_de_style;
            bool operator==(const Sources&) const = default;
        } sources;
        QTextBlockFormat bloc;
        QTextCharFormat bloc_texte;
        QTextCharFormat texte;
    };
    std::optional<FormatsRx> formats_rx_;
};
