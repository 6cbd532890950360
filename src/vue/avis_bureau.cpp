/*
 * Three public entry points each choose a title and an urgency, then hand over to avertir. There
 * the active-window test comes first, then the window alert, then the D-Bus call, so the alert is
 * raised even without a session bus. The reply comes back later through the event loop and updates
 * dernier_, which the next call sends.
 */
#include "avis_bureau.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <QWidget>

AvisBureau::AvisBureau(QWidget* fenetre)
    : QObject(fenetre)
    , fenetre_(fenetre)
{
}

void AvisBureau::perte(const QString& port, const QString& texte)
{
    avertir(QStringLiteral("Liaison perdue : port %1").arg(port), texte, Urgence::Critique);
}

void AvisBureau::reconnexion(const QString& port, const QString& texte)
{
    avertir(QStringLiteral("Reconnecté au port %1").arg(port), texte, Urgence::Normale);
}

void AvisBureau::abandon(const QString& port, const QString& texte)
{
    avertir(QStringLiteral("Reconnexion abandonnée : port %1").arg(port), texte, Urgence::Critique);
}

void AvisBureau::avertir(const QString& titre, const QString& texte, Urgence urgence)
{
    // The operator who watches the window sees it there already.
    if (fenetre_->isActiveWindow())
        return;
    QApplication::alert(fenetre_);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage appel = QDBusMessage::createMethodCall(QString::fromLatin1(SERVICE), QString::fromLatin1(CHEMIN),
                                                       QString::fromLatin1(SERVICE), QStringLiteral("Notify"));
    // The uchar travels as a D-Bus byte, the type the notification specification sets for urgency;
    // an int would go out as another type.
    const QVariantMap indications{
        {QStringLiteral("desktop-entry"), QString::fromLatin1(ENTREE_BUREAU)},
        {QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(urgence))},
    };
    // Notify reads its arguments by position: a dernier_ of 0 asks for a new notification, and -1
    // leaves the expiry to the service.
    appel << fenetre_->windowTitle() << dernier_ << QStringLiteral("pxr30-hmi") << titre << texte << QStringList()
          << indications << -1;
    // Never waited for: with no notification service the call fails, and nothing follows.
    auto* attente = new QDBusPendingCallWatcher(bus.asyncCall(appel), this);
    connect(attente, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* fini) {
        const QDBusPendingReply<uint> reponse = *fini;
        if (reponse.isValid())
            dernier_ = reponse.value();
        // Deferred because the watcher is still emitting finished here.
        fini->deleteLater();
    });
}
