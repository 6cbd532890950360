#pragma once

#include <QLineEdit>
#include <QString>
#include <QStringList>

class QKeyEvent;

// Command entry that remembers the commands sent this session: Up recalls older ones, Down newer.
class ChampCommande : public QLineEdit
{
    Q_OBJECT

public:
    explicit ChampCommande(QWidget* parent = nullptr);

    void ajouter_historique(const QString& commande);
    [[nodiscard]] const QStringList& historique() const { return historique_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QStringList historique_;
    qsizetype position_ = 0; // == historique_.size() when past the newest
};
