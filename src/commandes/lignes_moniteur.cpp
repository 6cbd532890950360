/*
 * Wraps text in coloured HTML spans, one style per kind of line, with ligne choosing the builder.
 * The failure and loss texts are returned plain, since the builder that wraps them does the
 * escaping; escaping them earlier would show entities on screen.
 */
#include "lignes_moniteur.h"

namespace lignes_moniteur {

QString rx(const QString& texte)
{
    return QStringLiteral("<span style='color: #2d2d2d;font-size: 18px;'>RX: ") + texte.toHtmlEscaped()
           + QStringLiteral("</span>");
}

QString tx(const QString& commande)
{
    return QStringLiteral("<span style='color: #4488ff;'>TX: ") + commande.toHtmlEscaped() + QStringLiteral("</span>");
}

QString erreur(const QString& texte)
{
    return QStringLiteral("<span style='color: #ff4444;'>Erreur: ") + texte.toHtmlEscaped() + QStringLiteral("</span>");
}

QString info(const QString& texte)
{
    return QStringLiteral("<span style='color: #2e7d32;'>") + texte.toHtmlEscaped() + QStringLiteral("</span>");
}

QString ligne(GenreLigne genre, const QString& texte)
{
    switch (genre) {
    case GenreLigne::Rx:
        return rx(texte);
    case GenreLigne::Tx:
        return tx(texte);
    case GenreLigne::Erreur:
        return erreur(texte);
    case GenreLigne::Info:
        break;
    }
    return info(texte);
}

QString texte_echec_ouverture(const QString& port, const QString& raison)
{
    // Both arguments go in at once, so a "%2" inside the port name is kept as text.
    return QStringLiteral("Impossible d'ouvrir le port %1 : %2").arg(port, raison);
}

QString texte_perte(const QString& port, const QString& raison)
{
    return QStringLiteral("Port série non connecté — port %1 : %2").arg(port, raison);
}

std::optional<QString> texte_affiche(const QString& texte)
{
    QString affiche;
    affiche.reserve(texte.size());
    bool dans_blanc = false;
    for (const QChar c : texte) {
        // Must come before isSpace, which accepts both characters and would fold them into an
        // ordinary space.
        if (c == QChar::Nbsp || c == QChar::ParagraphSeparator)
            return std::nullopt;
        if (c.isSpace()) {
            // Only the first blank of a run is written: "a", tab, space, "b" gives "a b".
            if (!dans_blanc)
                affiche.append(u' ');
            dans_blanc = true;
        } else {
            affiche.append(c);
            dans_blanc = false;
        }
    }
    return affiche;
}

} // namespace lignes_moniteur
