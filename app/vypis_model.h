#pragma once
// The listing's rows: one per image, four columns of text. The headings are
// the view's header row, so image i of a job is model row i - 1.

#include <QAbstractTableModel>
#include <QStringList>

#include <array>
#include <unordered_map>
#include <vector>

class VypisModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kSloupcu = 4;

    explicit VypisModel(QObject* parent = nullptr);

    void setHeadings(const QStringList& headings);
    // Data rows; the heading is not counted. Takes effect at once.
    void resetRows(int rows);
    // These change the data at once and tell the views at the next flush():
    // during a job the rows change thousands of times a second, far more often
    // than anyone can see.
    void appendRow();
    void setCell(int row, int column, const QString& text);
    // The tooltip over a row's status: why its image failed.
    void setTip(int row, const QString& text);
    QString tip(int row) const;
    void flush();

    QString cell(int row, int column) const;
    int rows() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<std::array<QString, kSloupcu>> m_rows;
    int m_announced = 0;             // rows the views know of
    int m_dirtyFirst = -1;           // changed rows not yet told, first and last
    int m_dirtyLast = -1;
    QStringList m_headings;
    std::unordered_map<int, QString> m_tips;   // few rows have one
};
