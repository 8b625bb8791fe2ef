/*
 * Writes one material from the database into a single MDLE file. The export checks its inputs,
 * copies the prototype's definition into a new "main", and settles its defaults, annotations and
 * thumbnail there. That copy is printed as module text while a resource bundler collects the files
 * it refers to in a temporary folder. Text, resources and thumbnail are then gathered in memory
 * and written in one last step. Each failure is reported to the context and returned as a negative
 * code, and the temporary folder goes with the function's scope.
 */
#include "platform/mdl_runtime/src/archives/MdleApi.h"

#include "platform/mdl_runtime/src/ExecutionContext.h"
#include "platform/mdl_runtime/src/printing/MdlPrinter.h"
#include "platform/mdl_runtime/src/zip/MdleFormat.h"
#include "platform/mdl_runtime/src/printing/ResourceBundler.h"

#include "core/files/ProcessTemporaries.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace mdlrt {

namespace fs = std::filesystem;
using mi::Sint32;
using mi::Size;
using mi::base::Handle;

namespace {

// The module name main.mdl's own definitions are printed under: no module can have it.
constexpr const char* mdleModule = "::<mdle>";

// Aliases are stripped first, so a type that is only another name for material counts too. The
// cast to a struct type is valid only after the kind test, and a null type gives false.
bool isMaterialType(const nl::IType* type)
{
    const TypeHandle t = types::skipAliases(type);
    return t && t->get_kind() == nl::IType::TK_STRUCT
           && static_cast<const nl::IType_struct*>(t.get())->get_predefined_id() == nl::IType_struct::SID_MATERIAL;
}

bool readFile(const fs::path& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream s;
    // For an empty file this insertion sets the fail bit of the string stream, not of the file
    // stream, so the function still returns true with no bytes. Only a failed open or a read error
    // gives false.
    s << in.rdbuf();
    bytes = s.str();
    return !in.bad();
}

// A folder of its own for the bundled resources, "mdlrt_mdle_<pid>_XXXXXX", removed with
// everything in it; such folders that killed exports left go first. A TMPDIR that is not a
// folder, or one that takes no folder (/proc), gives way to /tmp alike.
struct TemporaryFolder {
    fs::path path;
    TemporaryFolder()
    {
        std::error_code ec;
        // The error code form keeps a bad setting from throwing; with an error the first attempt
        // is skipped and only /tmp is tried.
        const fs::path found = fs::temp_directory_path(ec);
        std::optional<std::string> made;
        if (!ec)
            made = Zelk::Core::createTemporaryFolder(found.string(), "mdlrt_mdle_");
        if (!made)
            made = Zelk::Core::createTemporaryFolder("/tmp", "mdlrt_mdle_");
        // Without one the path stays empty, which the export refuses.
        path = made.value_or(std::string());
    }
    ~TemporaryFolder()
    {
        std::error_code ec;
        // The path is empty when no folder could be made, and then nothing may be removed. The
        // error code keeps a failed removal from throwing out of the destructor.
        if (!path.empty())
            fs::remove_all(path, ec);
    }
};

// The block with its thumbnail annotation (if any) replaced by one naming `path`.
AnnotationBlockHandle withThumbnail(const nl::IAnnotation_block* block, const std::string& path)
{
    const std::string thumbnail = "::anno::thumbnail(string)";
    AnnotationBlockEditHandle out = expressions::makeAnnotationBlock();
    // A null block is treated as an empty one. Old thumbnail annotations are dropped here and the
    // new one is added after the loop, so the result holds exactly one, in last place.
    for (Size i = 0; block && i < block->get_size(); ++i) {
        const Handle<const nl::IAnnotation> annotation(block->get_annotation(i));
        if (thumbnail != annotation->get_name())
            out->add_annotation(annotation.get());
    }
    ExpressionListHandle arguments = expressions::makeList();
    arguments->add_expression("name", expressions::makeConstant(values::makeString(path)).get());
    out->add_annotation(expressions::makeAnnotation(thumbnail, arguments.get()).get());
    return AnnotationBlockHandle(out);
}

} // namespace

// The checks run from cheap to costly: arguments, prototype, defaults and annotations come before
// a temporary folder is made or an image is encoded. A return at any point leaves clean-up to the
// handles and the folder object.
Sint32 MdleApi::export_mdle(nl::ITransaction* transaction, const char* fileName, const mi::IStructure* data,
                            nl::IMdl_execution_context* context) const
{
    auto fail = [context](Sint32 code, const std::string& message) {
        report(context, nl::IMessage::MSG_IMP_EXP, mi::base::MESSAGE_SEVERITY_ERROR, code, message);
        return code;
    };
    // The null tests must stay ahead of the type name test, which dereferences the structure.
    if (!transaction || !transaction->is_open() || !fileName || !data || std::string(data->get_type_name()) != "Mdle_data")
        return fail(-1, "Invalid parameters: an open transaction, a file name and an \"Mdle_data\" structure are needed.");
    std::error_code ec;
    // The path is made absolute and normalized before its extension is judged. The comparison is
    // case-sensitive, so "a.mdle" passes and "a.MDLE" is refused.
    const fs::path target = fs::absolute(fileName, ec).lexically_normal();
    if (ec || target.extension() != ".mdle")
        return fail(-1, "The MDLE file name '" + std::string(fileName) + "' does not end in \".mdle\".");
    const Handle<const mi::IString> prototypeName(data->get_value<mi::IString>("prototype_name"));
    const std::string prototype = prototypeName && prototypeName->get_c_str() ? prototypeName->get_c_str() : "";
    const Handle<const mi::base::IInterface> element(transaction->access(prototype.c_str()));
    const auto definition = definitionData(element.get());
    if (!definition || !isMaterialType(definition->returnType.get()))
        return fail(-2, "The prototype '" + prototype + "' is missing or not a material.");
    const Handle<const mi::base::IInterface> userFiles(data->get_value("user_files"));
    const Handle<const mi::IArray> userFileList(userFiles ? userFiles->get_interface<mi::IArray>() : nullptr);
    // An array of length 0 is accepted like no array at all; an object that is not an array is
    // refused.
    if (userFiles && (!userFileList || userFileList->get_length() > 0))
        return fail(-1, "User files in MDLE files are not supported.");

    // "main": the prototype's parameters, body and annotations; the arguments of an instance
    // or call are its defaults, and "defaults" override them.
    auto main = std::make_shared<DefinitionData>(*definition);
    // Only the copy is renamed, so the definition in the database stays as it was. The offset 3 is
    // the length of "mdl": from there the DB name reads "::<mdle>::main".
    main->dbName = std::string("mdl") + mdleModule + "::main";
    main->mdlNameAt = 3;
    main->moduleDbName = std::string("mdl") + mdleModule;
    main->exported = true;
    main->isMaterial = true;
    if (!definition->body || !definition->body->expression)
        return fail(-4, "'" + std::string(definition->mdlName()) + "' cannot be written: it has no body to copy.");
    // A definition has no call interface, so its argument list stays null and the loop below skips
    // it.
    const Handle<const nl::ICall_base> call(element->get_interface<nl::ICall_base>());
    const Handle<const nl::IExpression_list> arguments(call ? call->get_arguments() : nullptr);
    const Handle<const mi::base::IInterface> defaultsObject(data->get_value("defaults"));
    const Handle<const nl::IExpression_list> defaults(defaultsObject ? defaultsObject->get_interface<nl::IExpression_list>() : nullptr);
    if (defaultsObject && !defaults)
        return fail(-1, "The \"defaults\" of the MDLE data are not an expression list.");
    // The order of the two lists decides who wins: with an argument of 0.2 and an entry of 0.5 in
    // "defaults" for the same parameter, the second pass overwrites the first and 0.5 is written.
    for (const nl::IExpression_list* list : {arguments.get(), defaults.get()})
        for (Size i = 0; list && i < list->get_size(); ++i) {
            const std::string name = list->get_name(i);
            auto p = std::find_if(main->parameters.begin(), main->parameters.end(),
                                  [&](const ParameterDecl& d) { return d.name == name; });
            const ConstExpressionHandle value(list->get_expression(i));
            if (p == main->parameters.end())
                return fail(-3, "'" + prototype + "' has no parameter '" + name + "'.");
            // Aliases are stripped on both sides, so a value whose type is an alias of the
            // parameter's type is accepted.
            if (types::compare(types::skipAliases(p->type.get()).get(), types::skipAliases(TypeHandle(value->get_type()).get()).get()) != 0)
                return fail(-3, "The default of '" + name + "' is not of type '" + types::signatureName(p->type.get()) + "'.");
            p->defaultValue = value;
        }
    // MDLE consumers instantiate main without arguments.
    for (const ParameterDecl& p : main->parameters)
        if (!p.defaultValue)
            return fail(-3, "The parameter '" + p.name + "' of '" + prototype + "' has no default (main in an MDLE file needs one on every parameter).");
    // A given block replaces the prototype's annotations as a whole; without one they are kept.
    // This comes before the thumbnail step, which would otherwise lose its annotation to the
    // replacement.
    const Handle<const mi::base::IInterface> annotations(data->get_value("annotations"));
    if (annotations) {
        const Handle<const nl::IAnnotation_block> block(annotations->get_interface<nl::IAnnotation_block>());
        if (!block)
            return fail(-1, "The \"annotations\" of the MDLE data are not an annotation block.");
        main->annotations = AnnotationBlockHandle(expressions::clone(block.get()));
    }
    // The preview image of main is "thumbnails/main.main.<png|jpg>", named by main's thumbnail
    // annotation.
    const Handle<const mi::IString> thumbnail(data->get_value<mi::IString>("thumbnail_path"));
    const fs::path thumbnailFile(thumbnail && thumbnail->get_c_str() ? thumbnail->get_c_str() : "");
    std::string thumbnailMember;
    if (!thumbnailFile.empty()) {
        std::string extension = thumbnailFile.extension().string();
        // The cast to unsigned char matters because tolower is undefined for negative values. A
        // file "Pic.PNG" becomes a member ending in "main.main.png".
        std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (extension != ".png" && extension != ".jpg" && extension != ".jpeg")
            return fail(-1, "The thumbnail '" + thumbnailFile.string() + "' is not a PNG or JPEG file.");
        thumbnailMember = std::string(mdle::thumbnailFolder) + "main.main" + extension;
        main->annotations = withThumbnail(main->annotations.get(), "./" + thumbnailMember);
    }

    // Declared before the bundler and the reads that use it, so the folder is removed only after
    // they are done, on failure as on success.
    TemporaryFolder folder;
    if (folder.path.empty())
        return fail(-6, "No temporary folder for the resources of '" + target.string() + "'.");
    ResourceBundler resources(transaction, m_codecs.get(), folder.path.string(), std::string("./") + mdle::resourceFolder);
    MdlPrinter printer(transaction, resources.printer(), true);
    ModuleView view;
    view.mdlName = mdleModule;
    view.materials.push_back(main);
    std::string text;
    if (!printer.printView(view, text))
        return fail(resources.failed() ? -5 : -4, "Cannot write '" + target.string() + "': " + printer.error());
    // Warnings are passed on with code 0 and do not stop the export.
    for (const std::string& warning : printer.warnings())
        report(context, nl::IMessage::MSG_IMP_EXP, mi::base::MESSAGE_SEVERITY_WARNING, 0, warning);
    // A conforming reader refuses a main module that does not compile, though every call in
    // the database took its arguments by type alone.
    std::vector<std::string> errors;
    // Without a check function the text is taken as printed. With one, each compiler error is
    // reported by itself before the closing line that gives the result code.
    if (m_check && !m_check(text, errors)) {
        for (const std::string& e : errors)
            report(context, nl::IMessage::MSG_COMPILER_CORE, mi::base::MESSAGE_SEVERITY_ERROR, -4, e);
        return fail(-4, "Cannot write '" + target.string() + "': its main module does not compile.");
    }
    // The images' encoding is most of the call; the packing of the file after it, the last tenth.
    nl::IProgress_callback* progress = progressCallbackOf(context);
    const auto reached = [progress](float done) {
        if (progress)
            progress->progress(done);
    };
    // The encoder reports from 0 to 1, which is scaled to the first nine tenths: half of the
    // images done reads as 0.45.
    if (std::string error; !resources.encodeImages([&reached](float done) { reached(0.9f * done); }, error))
        return fail(-5, "Cannot write '" + target.string() + "': " + error);

    std::vector<std::pair<std::string, std::string>> members{{mdle::mainMember, text}};
    // The bundler's names are relative to the temporary folder; in the file the same names stand
    // below the resource folder, where the printed text looks for them.
    for (const std::string& name : resources.written()) {
        std::string bytes;
        if (!readFile(folder.path / name, bytes))
            return fail(-5, "The resource '" + name + "' cannot be read back.");
        members.emplace_back(mdle::resourceFolder + name, std::move(bytes));
    }
    // The thumbnail is read from the caller's own path, as it never went through the bundler.
    if (!thumbnailMember.empty()) {
        std::string bytes;
        if (!readFile(thumbnailFile, bytes))
            return fail(-5, "The thumbnail '" + thumbnailFile.string() + "' cannot be read.");
        members.emplace_back(thumbnailMember, std::move(bytes));
    }
    std::string error;
    // All members are in memory by now, so every earlier failure returns before the target is
    // touched.
    if (!mdle::write(target.string(), members, error))
        return fail(-6, "Cannot write the MDLE file: " + error + ".");
    reached(1.0f);
    return 0;
}

} // namespace mdlrt
