/*
 * Fills one image element of the database from a canvas record or from a file, and remembers which
 * of the two it was: a successful switch to one source clears the other. The outer object forwards
 * its calls to the data part and passes that part's signals on. Each change opens its own
 * transaction, edits the element by name, and releases the element before the transaction guard is
 * replaced.
 */
#include "mdl/wrapper/images/Image.h"

#include "mdl/wrapper/images/Canvas.h"
#include "mdl/wrapper/images/IRayCanvas.h"
#include "mdl/wrapper/images/ImageData.h"

#include <QFileInfo>

namespace Zelk::IRay {

namespace {

const std::string DEFAULT_IMAGE_PREFIX = "MI_default_image_";

} // namespace

std::string imageElementFileName(const mi::neuraylib::IImage& image, const std::string& name)
{
    if (const char* original = image.get_original_filename(); original && *original)
        return original;
    if (const char* resolved = image.get_filename(0, 0); resolved && *resolved)
        return resolved;
    if (name.starts_with(DEFAULT_IMAGE_PREFIX)) {
        // For an element named "MI_default_image_maps/a.png" the path tested is "maps/a.png",
        // taken relative to the working directory. The result is absolute, unlike the runtime's
        // names above, which are returned as they come.
        const QFileInfo file(QString::fromStdString(name.substr(DEFAULT_IMAGE_PREFIX.size())));
        if (file.isFile())
            return file.absoluteFilePath().toStdString();
    }
    return {};
}

Image::Data::Data(Context* context, const std::string& name) : context(context), element(context, name)
{
    {
        // Looks for an element of this name first and adopts it together with its file name. The
        // block ends the lookup guard before the creating transaction is opened.
        const TransactionGuard lookup = TransactionGuard::ofCurrentScope(context);
        if (!lookup)
            return;
        if (const auto existing = element.access(lookup.get())) {
            filePath = imageElementFileName(*existing, name);
            return;
        }
    }
    TransactionGuard transaction = context->createTransaction();
    if (!transaction)
        return;
    const bool created = element.create(transaction.get(), [&transaction] {
        return mi::base::Handle<mi::neuraylib::IImage>(transaction->create<mi::neuraylib::IImage>("Image"));
    });
    if (!created || !element.store(transaction.get()))
        transaction.abort = true;
}

Image::Data::~Data() = default;

bool Image::Data::setCanvas(const std::shared_ptr<Canvas>& newCanvas)
{
    // Compares pointers, not pixels: handing in the same record after its pixels changed in place
    // edits nothing and emits no signal.
    if (newCanvas == canvas)
        return true;
    emit signalCanvasAboutToChanged();
    canvas = newCanvas;
    filePath.clear();
    sdkCanvas.reset();

    TransactionGuard transaction = context->createTransaction();
    mi::base::Handle<mi::neuraylib::IImage> image(
        transaction ? transaction->edit<mi::neuraylib::IImage>(element.name.c_str()) : nullptr);
    // The new object starts with one reference, which the handle takes over without adding
    // another. A null canvas gives a null handle.
    mi::base::Handle<IRayCanvas> handed(canvas ? new IRayCanvas(canvas) : nullptr);
    // Shared: the runtime works on the record's memory, which the canvas keeps alive.
    if (!image || !image->set_from_canvas(handed.get(), true)) {
        if (canvas)
            context->log("Fail to set a canvas to an Image", 1);
        return false;
    }
    sdkCanvas = std::move(handed);
    // The order matters: the runtime wants handles to an element released before its transaction
    // closes, so the image goes before the guard is replaced. Listeners are told after both.
    image.reset();
    transaction = TransactionGuard();
    emit signalCanvasChanged();
    return true;
}

bool Image::Data::setFile(const std::string& path)
{
    if (path == filePath)
        return true;
    emit signalCanvasAboutToChanged();
    TransactionGuard transaction = context->createTransaction();
    mi::base::Handle<mi::neuraylib::IImage> image(
        transaction ? transaction->edit<mi::neuraylib::IImage>(element.name.c_str()) : nullptr);
    if (!image || image->reset_file(path.c_str(), nullptr) != 0) {
        context->log("Fail to set a canvas to an Image from file '" + path + "'", 1);
        transaction.abort = true;
        return false;
    }
    image.reset();
    transaction = TransactionGuard();
    // Dropped only after the file was loaded, since until then the element may still work on the
    // canvas's memory. A failed load therefore leaves canvas, sdkCanvas and filePath as they were.
    canvas.reset();
    sdkCanvas.reset();
    filePath = path;
    emit signalCanvasChanged();
    return true;
}

std::string Image::Data::getFileName() const
{
    if (!filePath.empty())
        return filePath;
    // Reached while filePath is empty, for instance after setCanvas; the element itself is then
    // asked, through the transaction of the current scope.
    const TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
    const auto image = element.access(transaction.get());
    return image ? imageElementFileName(*image, element.name) : std::string();
}

Image::Image(Context* context, const std::string& name) : data(new Data(context, name))
{
    connect(data, &Data::signalCanvasAboutToChanged, this, &Image::signalCanvasAboutToChanged);
    connect(data, &Data::signalCanvasChanged, this, &Image::signalCanvasChanged);
}

Image::~Image()
{
    // Data is created without a QObject parent, so nothing else deletes it.
    delete data;
}

bool Image::setCanvas(const std::shared_ptr<Canvas>& canvas)
{
    return data->setCanvas(canvas);
}

bool Image::setFile(const std::string& path)
{
    return data->setFile(path);
}

std::shared_ptr<Canvas> Image::getCanvas() const
{
    return data->canvas;
}

const std::string& Image::getDBName() const
{
    return data->element.name;
}

std::string Image::getFileName() const
{
    return data->getFileName();
}

} // namespace Zelk::IRay
