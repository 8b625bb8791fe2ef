#pragma once
// One running piece of work as a task list shows it: a value inside a range and a message.

#include <QObject>
#include <QString>

namespace Zelk::Core {

// One running piece of work as a task list shows it: a value inside a range and a message.
class ProgressTask : public QObject
{
    Q_OBJECT

public:
    explicit ProgressTask(int minimum = 0, int maximum = 100);

    // The value is not limited to the range.
    void setProgress(int v);
    // Limited by the maximum only.
    void advance(int delta);
    void setRange(int min, int max);
    void setMessage(const QString& newMessage);
    // The part of what is left of the run that this task takes when it is one of the run's
    // steps (a task listed while no other is): 1, the default, for a step the run ends with;
    // less for one that work follows (ProgressTaskFeed). Set before the task is listed.
    void setShareOfRest(float share) { shareOfRest = share; }
    float getShareOfRest() const { return shareOfRest; }

    int getValue() const { return value; }
    int getMinimum() const { return minimum; }
    int getMaximum() const { return maximum; }
    const QString& getMessage() const { return message; }

signals:
    void progressChanged(int value);
    void messageChanged(QString message);
    void rangeChanged(int minimum, int maximum);

private:
    int value = 0;
    int minimum;
    int maximum;
    QString message;
    float shareOfRest = 1.0f;
};

} // namespace Zelk::Core
