/*
 * Wraps each monitor line in an HTML span whose colour sets received, sent and error lines apart;
 * text passed in is escaped first, so "<b>" appears literally.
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

QString erreur_non_connecte()
{
    return QStringLiteral("<span style='color: #ff4444;'>Erreur: Port série non connecté</span>");
}

} // namespace lignes_moniteur
