#pragma once
// One "Image" element of the runtime's database, filled from a canvas record or an image file.

#include <QObject>

#include <memory>
#include <string>

namespace Zelk::IRay {

class Canvas;
class Context;

// One "Image" element of the runtime's database, created under a name (or adopted when an
// image of that name exists) and filled from a canvas record, shared without a copy, or
// from an image file.
class Image : public QObject
{
    Q_OBJECT

public:
    class Data;

    Image(Context* context, const std::string& name);
    ~Image() override;

    [[nodiscard]] bool setCanvas(const std::shared_ptr<Canvas>& canvas);
    [[nodiscard]] bool setFile(const std::string& path);
    // Empty when the image holds a file or nothing.
    std::shared_ptr<Canvas> getCanvas() const;
    const std::string& getDBName() const;
    std::string getFileName() const;

signals:
    void signalCanvasAboutToChanged();
    void signalCanvasChanged();

private:
    Data* data;
};

} // namespace Zelk::IRay
