#pragma once
// What shows a progress manager's folded progress and text; it may ask for cancellation.

#include <QMutex>
#include <QObject>
#include <QString>

namespace Zelk::Core {

// What shows the folded progress of a ProgressManager; it may ask for cancellation.
class IProgressDisplayDelegate : public QObject
{
    Q_OBJECT

public:
    explicit IProgressDisplayDelegate(QObject* parent = nullptr);

    virtual void start(const QString& message) = 0;
    virtual void update(const QString& message, float progress) = 0;
    virtual void stop() = 0;

signals:
    void cancelRequested();
};

// Keeps the latest state for a user interface, which reads it with getInfo on infoChanged.
class DisplayDelegate : public IProgressDisplayDelegate
{
    Q_OBJECT

public:
    DisplayDelegate();

    void start(const QString& message) override;
    void update(const QString& message, float progress) override;
    void stop() override;

    void getInfo(bool& active, QString& message, float& progress) const;

signals:
    void infoChanged();

private:
    mutable QMutex mutex;
    bool active = false;
    QString message;
    float progress = 0.0f;
};

} // namespace Zelk::Core
