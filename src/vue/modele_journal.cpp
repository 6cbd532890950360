/*
 * Keeps journal records as raw lines packed in byte blocks and shows a filtered subset of them as
 * table rows. A record passes through two stages: ajouter() stores its bytes and place, then
 * avancer() parses it, tests it against the filter and makes it a row. Changing the filter only
 * rewinds that second stage, since the stored lines stay. A row leads to a place, the place to
 * bytes, and the fields are parsed again at each request.
 */
#include "modele_journal.h"

#include <QElapsedTimer>

ModeleJournal::ModeleJournal(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void ModeleJournal::vider()
{
    beginResetModel();
    blocs_.clear();
    places_.clear();
    places_.shrink_to_fit();
    rangees_.clear();
    rangees_.shrink_to_fit();
    teste_ = 0;
    endResetModel();
    // Told after the reset has ended, so a receiver finds the model already empty. The filter is
    // kept and applies to the records added next.
    if (!ports_.isEmpty()) {
        ports_.clear();
        ports_ecrits_.clear();
        dernier_port_ = -1;
        emit ports_changes();
    }
}

void ModeleJournal::ajouter(const EnregistrementJournal& enregistrement)
{
    const QByteArrayView ligne = enregistrement.ligne;
    // A line is never split between blocks: with 4 bytes left, a 10-byte line opens a new block
    // and the 4 stay unused. Appending within the reserved capacity also leaves the bytes already
    // stored where they are.
    if (blocs_.empty() || blocs_.back().size() + ligne.size() > blocs_.back().capacity()) {
        // A record longer than a block gets a block of its own size.
        blocs_.emplace_back();
        blocs_.back().reserve(std::max(TAILLE_BLOC, ligne.size()));
    }
    QByteArray& bloc = blocs_.back();
    // Noted before the append, while the block's size is still the offset at which the line will
    // start.
    places_.push_back({quint32(blocs_.size() - 1), quint32(bloc.size()), quint32(ligne.size())});
    bloc.append(ligne);
    // A day has a handful of ports, and the last one met is nearly always the record's.
    if (dernier_port_ < 0 || ports_ecrits_[dernier_port_] != enregistrement.port) {
        dernier_port_ = ports_ecrits_.indexOf(enregistrement.port);
        if (dernier_port_ < 0) {
            // The size before the append is the index the new port takes in both lists, which must
            // grow together.
            dernier_port_ = ports_ecrits_.size();
            ports_ecrits_ << enregistrement.port.toByteArray();
            ports_ << lecture_journal::port(enregistrement);
            emit ports_changes();
        }
    }
}

void ModeleJournal::filtrer(FiltreJournal filtre)
{
    beginResetModel();
    filtre_ = std::move(filtre);
    rangees_.clear();
    // Goes with clearing rangees_: rewinding one without the other would repeat rows or lose them.
    teste_ = 0;
    endResetModel();
}

bool ModeleJournal::avancer(std::chrono::nanoseconds budget)
{
    QElapsedTimer chrono;
    chrono.start();
    const qsizetype avant = qsizetype(rangees_.size());
    while (teste_ < places_.size()) {
        // The clock is read every few thousand records: it costs more than a test.
        const size_t fin = std::min(places_.size(), teste_ + 4096);
        for (; teste_ < fin; ++teste_) {
            const lecture_journal::Analyse analyse = lecture_journal::analyser_ligne(vue(places_[teste_]));
            if (analyse.enregistrement && filtre_.accepte(*analyse.enregistrement))
                rangees_.push_back(quint32(teste_));
        }
        // Checked after a slice, so even a zero budget makes progress: 10,000 records take three
        // such calls, stopping at 4,096, 8,192 and 10,000.
        if (budget.count() >= 0 && chrono.nsecsElapsed() >= budget.count())
            break;
    }
    const qsizetype apres = qsizetype(rangees_.size());
    if (apres > avant) {
        // The rows are already in rangees_: views only count them after endInsertRows.
        beginInsertRows({}, int(avant), int(apres - 1));
        endInsertRows();
    }
    return a_jour();
}

QByteArrayView ModeleJournal::vue(const Place& place) const
{
    // A view into the block, not a copy: it must not be used after vider().
    return QByteArrayView(blocs_[place.bloc]).sliced(place.debut, place.longueur);
}

QByteArrayView ModeleJournal::ligne(int rangee) const
{
    // The row must exist; nothing is checked here.
    return vue(places_[rangees_[size_t(rangee)]]);
}

void ModeleJournal::ecrire(QByteArray& sortie, int premiere, int derniere, Format format) const
{
    for (int rangee = premiere; rangee <= derniere; ++rangee) {
        const lecture_journal::Analyse analyse = lecture_journal::analyser_ligne(ligne(rangee));
        if (analyse.enregistrement)
            format(sortie, *analyse.enregistrement);
    }
}

int ModeleJournal::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a cell has no children.
    return parent.isValid() ? 0 : int(rangees_.size());
}

int ModeleJournal::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : NOMBRE_COLONNES;
}

QVariant ModeleJournal::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const lecture_journal::Analyse analyse = lecture_journal::analyser_ligne(ligne(index.row()));
    if (!analyse.enregistrement)
        return {};
    const EnregistrementJournal& e = *analyse.enregistrement;
    switch (index.column()) {
    case Heure:
        // The day is the window's choice: the time alone, to the millisecond; the whole stamp,
        // offset included, in the tooltip.
        if (role == Qt::ToolTipRole)
            return QString::fromLatin1(e.horodatage);
        // Skips the ten characters of the date and the separator, then takes the twelve of
        // HH:mm:ss.zzz; the stamp must hold at least 23.
        return QString::fromLatin1(e.horodatage.sliced(11, 12));
    case Port:
        return lecture_journal::port(e);
    case Genre:
        return QString::fromLatin1(e.genre);
    case Texte:
        return lecture_journal::texte(e);
    default:
        return {};
    }
}

QVariant ModeleJournal::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Heure:
        return QStringLiteral("Time");
    case Port:
        return QStringLiteral("Port");
    case Genre:
        return QStringLiteral("Kind");
    case Texte:
        return QStringLiteral("Text");
    default:
        return {};
    }
}
