#pragma once
// Gives aliased file names two slashes after the alias ("lib://a.png").

#include "control/updaters/framework/FormatUpdater.h"

namespace Zelk::QLMDataControl {

// File names written with one slash after the alias ("lib:/a.png") get two ("lib://a.png"),
// in dependency file names and in every "filename" below the content.
class QLMFormatUpdater14547FixAliasedUrl : public FormatUpdater
{
public:
    using FormatUpdater::FormatUpdater;

    QString name() const override;
    QString description() const override;

    // The value with "://" after an alias of two or more characters; false when it stays.
    static bool fixAliasedUrl(QString& out, const QString& value, const QSharedPointer<Core::Msg>& message);

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
