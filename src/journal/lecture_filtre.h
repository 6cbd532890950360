#pragma once

#include "lecture_ligne.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Which records a reader keeps: the command's options and the window's controls as plain values,
// made into a filter applied to every record read.
namespace lecture_journal {

// A bound of --since or --until: an ISO 8601 date and time ("2026-12-16T10:28:48.285+01:00",
// "2026-12-16 10:28", "2026-12-16"), or a time of today ("10:28", "10:28:48.5"); local time when
// no offset is given. A value stands for the whole span its precision names (10:28 is the
// minute), so `fin` gives that span's last millisecond and both bounds are included.
[[nodiscard]] std::optional<qint64> lire_borne(QStringView texte, bool fin,
                                               const QDateTime& maintenant = QDateTime::currentDateTime());

} // namespace lecture_journal

// What a reader keeps, as plain values: the command's options, the window's controls.
struct CriteresJournal
{
    std::optional<QDate> jour; // only that day's files
    qint64 depuis_ms = lecture_journal::INSTANT_MIN; // both included
    qint64 jusqua_ms = lecture_journal::INSTANT_MAX;
    QStringList ports; // any of them (unescaped names, "-" for none); empty: all
    QStringList genres; // any of RX, TX, ERR, INFO; empty: all
    QStringList textes; // fixed strings, each in the unescaped text
    QStringList expressions; // regular expressions, each matching the unescaped text
    bool casse_ignoree = false; // for textes and expressions
};

// The criteria made ready to apply, millions of times.
class FiltreJournal
{
public:
    FiltreJournal();
    ~FiltreJournal();
    FiltreJournal(FiltreJournal&&) noexcept;
    FiltreJournal& operator=(FiltreJournal&&) noexcept;

    // Nothing, with the reason in `erreur`, for a kind the journal never writes or an expression
    // that does not compile.
    [[nodiscard]] static std::optional<FiltreJournal> creer(const CriteresJournal& criteres, QString* erreur = nullptr);

    [[nodiscard]] bool accepte(const EnregistrementJournal& enregistrement) const;
    // Whether a file of that day can hold a record the criteria accept.
    [[nodiscard]] bool garde_jour(QDate jour) const;
    // The first place at or after `debut` where a record the criteria accept could lie; -1 when
    // no line of `bloc` from there can match. Without a fixed text, every place can.
    [[nodiscard]] qsizetype chercher(QByteArrayView bloc, qsizetype debut) const;
    [[nodiscard]] bool a_un_crible() const;

private:
    struct Prive;
    std::unique_ptr<Prive> d_;
};
