#include "console.h"
#include "ihm.h"
#include "widgets.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>

namespace {

// Registers a bundled font; returns its family, or an empty text when it could not be loaded.
QString charger_police(const QString& fichier, const QString& nom)
{
    const int id = QFontDatabase::addApplicationFont(widgets::resource_path(fichier));
    if (id == -1) {
        console::ecrire(QStringLiteral("Erreur lors du chargement de la police %1.").arg(nom));
        return {};
    }
    console::ecrire(QStringLiteral("Police %1 chargée avec succès.").arg(nom));
    const QStringList familles = QFontDatabase::applicationFontFamilies(id);
    return familles.isEmpty() ? QString() : familles.first();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);

    // Resources lie beside the executable; relative paths in style sheets resolve against it.
    const QString dossier = QCoreApplication::applicationDirPath();
    QDir::setCurrent(dossier);
    console::ecrire(QStringLiteral("Répertoire de travail défini: ") + dossier);

    charger_police(QStringLiteral("fonts/Raleway-VariableFont_wght.ttf"), QStringLiteral("Raleway"));
    const QString famille_futur = charger_police(QStringLiteral("fonts/futur.ttf"), QStringLiteral("Futura"));
    // The style sheets ask for 'futur'; the file registers under its own family name.
    if (!famille_futur.isEmpty())
        QFont::insertSubstitution(QStringLiteral("futur"), famille_futur);

    application.setStyleSheet(QStringLiteral("* { font-family: 'Consolas', sans-serif; }"));

    MonIHM fenetre(QStringLiteral("30"), QStringLiteral("app_icon_pxr30.ico"));
    return application.exec();
}
