#include "ajout_par_lot.h"

#include "lignes_moniteur.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

void AjoutParLot::ajouter(QTextEdit& vue, const QStringList& lignes, qsizetype premiere)
{
    QTextDocument* doc = vue.document();
    QTextCursor edition(doc);
    edition.beginEditBlock();
    // A line goes through the rich-text reader, as append() takes it, only when the formats it
    // would produce are not known: the others get those formats, and only their text is laid out
    // as the reader would, which spares parsing the span per line (and per poll).
    const auto sources_actuelles = [&vue, doc] {
        const QTextCursor curseur = vue.textCursor();
        return FormatsRx::Sources{curseur.blockFormat(), curseur.charFormat(), doc->defaultFont(),
                                  doc->defaultStyleSheet()};
    };
    qsizetype suivante = premiere;
    for (FormatsRx::Sources sources = sources_actuelles();
         suivante < lignes.size() && (doc->isEmpty() || !formats_rx_ || formats_rx_->sources != sources);
         sources = sources_actuelles()) {
        // Into an empty document, a line takes the first paragraph, whose formats are not those
        // of one appended: they are not kept.
        const bool premier_paragraphe = doc->isEmpty();
        vue.append(lignes_moniteur::rx(lignes.at(suivante++).trimmed()));
        if (!premier_paragraphe) {
            const QTextBlock modele = doc->lastBlock();
            formats_rx_
                = FormatsRx{sources, modele.blockFormat(), modele.charFormat(), modele.begin().fragment().charFormat()};
        }
    }
    // Placed, not moved: a cursor's move asks the layout for the block it leaves, which would lay it
    // out. At the end, it stays there as the lines go in.
    QTextCursor fin(doc);
    fin.setPosition(doc->characterCount() - 1);
    // When a paragraph's own format is its text's (as it is once the view's cursor stands in a
    // received line), a run of lines goes in as one text, its paragraphs separated: Qt makes each
    // paragraph as insertBlock would, in one edit instead of two per line.
    const bool une_suite = formats_rx_ && formats_rx_->bloc_texte == formats_rx_->texte;
    QString suite;
    const auto verser = [&] {
        if (!suite.isEmpty())
            fin.insertText(suite, formats_rx_->texte);
        suite.clear();
    };
    for (qsizetype i = suivante; i < lignes.size(); ++i) {
        const QString texte = lignes.at(i).trimmed();
        if (const auto compact = lignes_moniteur::texte_affiche(QStringLiteral("RX: ") + texte)) {
            if (suite.isEmpty() || !une_suite) {
                verser();
                fin.insertBlock(formats_rx_->bloc, formats_rx_->bloc_texte);
            } else {
                suite += QChar::ParagraphSeparator;
            }
            suite += *compact;
        } else {
            verser();
            vue.append(lignes_moniteur::rx(texte));
        }
    }
    verser();
    edition.endEditBlock();
}
