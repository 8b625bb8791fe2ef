// Forms of the MDL 1.7 language text, one search root per form under
// tests/data/mdl_runtime/forms/<form>/ holding the module "::m": each gets the verdict of the
// text (the section named in its row), and the independent compiler beside the checkout
// (../shared/mdl-reference/mdl-check) gives the same verdict, except in the rows where the
// text decides against it. A form on which the compiler changes its verdict from run to run
// is judged by the text alone.
#include "platform/mdl_runtime/lang/ContainerLocators.h"
#include "platform/mdl_runtime/lang/ModuleLoader.h"

#include "tests/platform/mdl_runtime/lang/LangTestUtil.h"
#include "tests/support/SharedInputs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace mdlrt::lang {
namespace {

// What the independent compiler says of a form.
enum class Compiler {
    Agrees,  // the text's verdict
    Differs, // the other verdict: the text decides
    Varies,  // either verdict, from one run to the next on the same file: the text decides
};

struct Form {
    const char* folder;  // under tests/data/mdl_runtime/forms
    const char* section; // of the MDL 1.7 text
    const char* verdict; // "ok", or the first error: "<file>(<line>,<column>): <message>"
    Compiler compiler = Compiler::Agrees;
};

// A form is shown by its folder in test names and failure messages.
void PrintTo(const Form& form, std::ostream* out)
{
    *out << form.folder;
}

const Form forms[] = {
    // Refused before, allowed by the text.
    {"uniform_return_under_condition", "12.2", "ok"},
    {"uniform_flow_beyond_the_old_bound", "12.2", "ok"},
    {"function_variant", "12.7", "ok"},
    {"function_variant_let", "12.9", "ok"},
    // A typedef names the same type (10), so the result of the variant is that of the function
    // (12.7); the compiler asks for the same spelling.
    {"function_variant_typedef_result", "12.7, 10", "ok", Compiler::Differs},
    {"material_variant_let", "13.6, 13.8", "ok"},
    {"prototype_repeated", "12", "ok"},
    // The compiler refuses an exported declaration repeated ("not defined").
    {"exported_prototype_repeated", "12", "ok", Compiler::Differs},
    {"bool_vector_logic", "6.9.4", "ok"},
    {"vector_scalar_operators", "6.9.4, 6.6", "ok"},
    {"struct_copy_constructor", "8.1", "ok"},
    {"double_underscore_identifier", "5.5", "ok"},
    {"do_while_body_returns", "11.1 (the body of a do loop runs once), 12.1", "ok"},
    // A break after the return is never reached: the body cannot leave the loop.
    {"do_while_break_after_return", "11.1, 12.1", "ok"},
    {"constant_declarator_names_earlier", "6.7, 6.4", "ok"},
    {"field_initializer_calls_function", "8 (a field initializer is any expression)", "ok"},
    {"typedef_in_body", "10 (typedefs in file scope and local scopes)", "ok"},
    {"deferred_array_constructors", "7.2", "ok"},
    {"overload_of_unqualified_import", "15.3, 12.4", "ok"},
    {"typedef_annotation_parameter", "10, 14", "ok"},
    // A function declared varying has an auto-typed result that is varying (12.2); its return
    // type stays the one written, which its variants repeat (12.7), of structs and arrays too.
    {"variant_of_varying_function", "12.7, 12.2, 8", "ok"},
    {"struct_field_of_struct_defaulting_to_call", "8 (a field without initializer is default-constructed), 7.2", "ok"},
    // Accepted before, refused by the text.
    {"float_suffix_on_integer", "5.7.4", "m.mdl(3,25): the suffix 'f' needs a decimal point or an exponent in '1f'"},
    {"double_suffix_on_integer", "5.7.4", "m.mdl(3,26): the suffix 'd' needs a decimal point or an exponent in '2d'"},
    {"local_redeclares_parameter", "12", "m.mdl(5,11): redeclaration of parameter 'x'"},
    {"function_used_before_declaration", "12", "m.mdl(3,27): 'g' is used before its declaration"},
    {"struct_used_before_declaration", "8, 12", "m.mdl(3,16): 's' is used before its declaration"},
    {"exported_struct_hidden_field_type", "15.2",
     "m.mdl(4,23): field 'b' of exported struct 'outer' has the type '::m::inner' that is not exported"},
    {"exported_struct_hidden_enum_field", "15.2",
     "m.mdl(4,25): field 'l' of exported struct 'setting' has the type '::m::level' that is not exported"},
    // The text calls a typedef a synonym (10); we follow the compiler, for which exporting one
    // does not export the type it names.
    {"exported_typedef_of_hidden_type", "15.2, 10", "m.mdl(5,8): exported 'lowest' returns the type '::m::level' that is not exported"},
    {"exported_constant_hidden_type", "15.2, 6.7",
     "m.mdl(4,20): exported constant 'lowest' has the type '::m::level' that is not exported"},
    {"import_string_name", "15.1",
     "m.mdl(3,10): an import path names modules by identifiers; only a 'using' alias may name one by a string"},
    {"using_string_name", "15.1",
     "m.mdl(3,9): an import path names modules by identifiers; only a 'using' alias may name one by a string"},
    {"keyword_module_name", "5.5, 15.1", "m.mdl(3,10): 'float3' is a reserved word"},
    {"function_material_parameter", "13, 13.5", "m.mdl(3,25): parameter 'm' of a function cannot have the type 'material'"},
    {"uniform_function_calls_varying", "12.2", "m.mdl(6,14): uniform function 'f' calls the varying function '::state::position()'"},
    {"intensity_power_before_1_1", "13.3", "m.mdl(4,88): unknown identifier 'intensity_power'"},
    {"annotation_block_empty_on_function", "14.1 (annotation_block)", "m.mdl(3,21): syntax error: empty annotation block"},
    {"annotation_block_empty_on_parameter", "14.1", "m.mdl(3,33): syntax error: empty annotation block"},
    {"annotation_block_empty_on_module", "14.1, 15.7", "m.mdl(3,11): syntax error: empty annotation block"},
    {"annotation_trailing_comma_on_function", "14.1", "m.mdl(4,37): syntax error: trailing comma in annotation block"},
    {"annotation_trailing_comma_on_enum_value", "14.1, 9", "m.mdl(4,38): syntax error: trailing comma in annotation block"},
    {"annotation_trailing_comma_on_field", "14.1, 8", "m.mdl(4,46): syntax error: trailing comma in annotation block"},
    {"form_feed_between_tokens", "5.1 (whitespace: blanks, tabulators, line endings, comments)", "m.mdl(3,17): invalid character '\\x0C'"},
    {"utf8_invalid_in_string", "5.7.5 (UTF-8 encoded characters)", "m.mdl(3,30): invalid UTF-8 encoding"},
    {"utf8_overlong_in_string", "5.7.5", "m.mdl(3,29): invalid UTF-8 encoding"},
    {"utf8_invalid_in_comment", "5.1, 5.2", "m.mdl(3,7): invalid UTF-8 encoding"},
    {"utf8_invalid_in_annotation", "5.7.5, 14.1", "m.mdl(4,43): invalid UTF-8 encoding"},
    {"result_size_of_no_parameter", "12.5 (a result size is the array size of a parameter)",
     "m.mdl(3,8): the result size 'N' of 'f' is the array size of none of its parameters"},
    {"material_parameter_bsdf_array", "13.5", "m.mdl(3,27): parameter 'b' of a material cannot have the type 'bsdf[2]'"},
    {"material_parameter_edf_array", "13.5", "m.mdl(3,26): parameter 'b' of a material cannot have the type 'edf[2]'"},
    {"material_parameter_surface_array", "13.5",
     "m.mdl(3,39): parameter 's' of a material cannot have the type 'material_surface[1]'"},
    {"unqualified_import_from_two_modules", "15.1",
     "m.mdl(4,22): 'g' is imported unqualified from both '::q1::a' and '::q2::a'"},
    {"unqualified_import_all_from_two_modules", "15.1",
     "m.mdl(4,1): 'g' is imported unqualified from both '::q1::a' and '::q2::a'"},
    {"reexport_beside_unexported_overload", "15.3", "m.mdl(4,7): overloads of 'g' are exported together or not at all"},
    {"exported_overload_beside_unexported_import", "15.3", "m.mdl(4,14): overloads of 'g' are exported together or not at all"},
    {"cast_of_binary_expression", "6.5 (cast < array_type > ( unary_expression ))",
     "m.mdl(3,69): syntax error: expected ')' but found '-'"},
    {"variant_of_varying_function_declared_varying", "12.7 (the return type of the function), 12.2",
     "m.mdl(7,8): function variant 'probe_half' returns 'varying ::m::sample', but 'probe' returns '::m::sample'"},
    // A call that takes a default calling a varying function (a parameter's, or a struct field's
    // through the constructor) has a varying return type, so its caller's auto-typed result varies.
    {"constructor_default_varies_caller", "12.2 (condition 2), 8.1", "m.mdl(8,34): varying value assigned to uniform variable 'x'"},
    {"parameter_default_varies_caller", "12.2 (condition 2), 12.1", "m.mdl(7,34): varying value assigned to uniform variable 'x'"},
    // A variant is the function definition that calls the function it varies (12.7); that call's
    // result varies, as the function's body calls a varying one (12.2, condition 2). The compiler
    // takes the variant's result as varying only where the function comes from another module
    // or the module calls it itself.
    {"variant_of_imported_varying_body_stored_uniform", "12.7, 12.2", "m.mdl(6,34): varying value assigned to uniform variable 'x'"},
    {"variant_of_varying_body_stored_uniform", "12.7, 12.2", "m.mdl(7,34): varying value assigned to uniform variable 'x'", Compiler::Differs},
    // A continue of a do loop goes to its condition (11.1), so the function can end without a
    // return (12.1); the compiler takes it.
    {"do_while_body_continues", "11.1, 12.1", "m.mdl(3,14): function 'f' can end without returning a value", Compiler::Differs},
    // The compiler takes an overload of a function variant.
    {"function_variant_overloaded", "12.7", "m.mdl(5,14): function variant 'v' cannot be overloaded", Compiler::Differs},
    {"prototype_defaults_twice", "12", "m.mdl(4,7): the defaults of 'g' are given by an earlier declaration"},
    {"prototype_declared_differently", "12", "m.mdl(4,7): 'g' is declared again with the parameter 'y', not 'x'"},
    {"prototype_parameter_modifier", "12, 12.3", "m.mdl(5,7): 'half_of' is declared again with other uniform or varying modifiers"},
    // The compiler takes an exported alias.
    {"exported_alias", "15.4 (an alias cannot be exported)", "m.mdl(3,8): 'export' is not allowed on an alias declaration", Compiler::Differs},
    {"function_variant_other_modifier", "12.7 (a variant has the return type of the function it varies)",
     "m.mdl(4,8): function variant 'light_gray' returns 'varying color', but 'gray' returns 'color'"},
    // The text is silent; we follow the compiler.
    {"exported_variant_of_hidden_material", "13.6, 15.2",
     "m.mdl(4,17): exported variant 'red_plain' varies 'plain' that is not exported"},
    {"module_annotation_after_declaration", "15",
     "m.mdl(6,1): the module annotation must follow the imports and precede all other declarations"},
    {"bool_enumerator", "9", "m.mdl(3,27): value of enumerator 'calm' has the type 'bool', not 'int'"},
    {"float_divided_by_color", "6.12.3", "m.mdl(3,51): no operator '/' for operand types (float,color)"},
    // A shift count is an int ("the right-hand side of the shift operators must be a value of
    // type int"), whatever is shifted; the compiler takes an int vector.
    {"shift_by_vector", "6.9.4", "m.mdl(3,44): the right-hand side of '<<' must be an int, not 'int2'", Compiler::Differs},
    {"shift_vector_by_vector", "6.9.4", "m.mdl(3,44): the right-hand side of '<<' must be an int, not 'int2'", Compiler::Differs},
    // The text does not decide these; the compiler's verdict. A uniform parameter's default over
    // parameters without a modifier is judged at each call by its arguments (12.2 judges calls).
    {"uniform_default_over_auto_typed", "12.2", "ok"},
    {"uniform_default_over_varying_argument", "12.2",
     "m.mdl(4,27): varying default for uniform parameter 'b' of 'f'"},
    // An enum converts to int (9) and on as an int does (6.8.2): to float and double, not color.
    {"enum_converted_to_float", "9, 6.8.2", "ok"},
    {"enum_returned_as_color", "9, 6.8.2", "m.mdl(4,27): cannot convert '::m::level' to 'color'"},
    // A bool converts implicitly to int (6.8.2): a switch value and a case label (11.2).
    {"bool_switch", "11.2, 6.8.2", "ok"},
    // A variant declared 'auto' returns what the function it varies returns.
    {"auto_function_variant", "12.7, 12.8", "ok"},
    // A variant varies what is declared before it, as a call calls (12): an overload declared
    // after it is no candidate.
    {"variant_before_later_overload", "12.7, 12", "ok"},
    // "Parameters with default initializer must follow parameters without initializer in the
    // resulting signature of a function variant."
    {"variant_default_before_none", "12.7", "m.mdl(4,14): parameter 'b' of function variant 'f_variant' has no default but follows one with a default"},
    // The text does not make a declaration without a definition an error; the compiler refuses
    // it where it is exported or called.
    {"prototype_never_used", "12", "ok"},
    {"prototype_called_never_defined", "12", "m.mdl(3,7): 'g' is declared but never defined"},
    // "Identifiers in default initializers of parameters of exported functions must be
    // exported as well", a constant folded into the default's value too.
    {"default_uses_hidden_constant", "15.2", "m.mdl(4,26): default of parameter 'x' of exported 'f' uses 'HIDDEN' that is not exported"},
    // The text does not say where the annotations of a function declared twice stand; the
    // compiler takes them on the first declaration only.
    {"annotations_on_first_declaration", "12, 14", "ok"},
    {"annotations_on_later_declaration", "12, 14", "m.mdl(5,27): the annotations of 'f' belong to its first declaration"},
    // What stays as it was beside them.
    {"inner_block_shadows_parameter", "12", "ok"},
    {"uniform_result_ignores_varying_call", "12.2", "ok"},
    {"variant_struct_result_stored_uniform", "12.7, 12.2, 8.1", "ok"},
    {"variant_of_varying_function_stored_uniform", "12.7, 12.2", "m.mdl(9,34): varying value assigned to uniform variable 'a'"},
    // The compiler takes the result of a call of such a function as varying.
    {"uniform_result_of_varying_body", "12.2, 6.3", "ok", Compiler::Differs},
    // And that of a call with a varying argument: 12.2 makes only an auto-typed result vary
    // with the arguments.
    {"uniform_result_of_varying_argument", "12.2", "ok", Compiler::Differs},
    // A varying parameter makes an auto-typed result varying whether or not it reaches it; the
    // compiler looks at what the body returns.
    {"result_over_unused_varying_parameter", "12.2 (condition 1)", "m.mdl(4,8): uniform function 'f' returns a varying value", Compiler::Differs},
    {"intensity_power_in_1_1", "13.3", "ok"},
    {"do_while_body_breaks", "11.1, 12.1", "m.mdl(3,14): function 'f' can end without returning a value"},
    // The text names no rule of reachability: a break in a loop's body counts wherever it
    // stands, as the compiler reads it, but in the body of a do-while (above).
    {"while_true_break_after_return", "11.1, 12.1", "m.mdl(3,14): function 'f' can end without returning a value"},
    {"field_initializer_calls_hidden_function", "8, 15.2",
     "m.mdl(4,29): default of field 'a' of exported struct 's' uses 'g' that is not exported"},
    {"utf8_in_comment_string_annotation", "5.7.5", "ok"},
    // "It further remains an error to import the same declaration in its unqualified form from
    // two different modules even though one is only an export of the other"; the compiler takes it.
    {"unqualified_import_of_one_declaration_twice", "15.2",
     "m.mdl(4,21): 'g' is imported unqualified from both '::q::a' and '::q::b'", Compiler::Differs},
    {"cast_of_parenthesized_expression", "6.5", "ok"},
    {"cast_bool_in_expression", "6.5 (every other use of the cast operator is an error)", "m.mdl(3,40): cannot cast 'bool' to 'float'"},
    {"cast_float_to_color_in_expression", "6.5", "m.mdl(3,53): cannot cast 'float' to 'color'"},
    // A vertical tab is a tabulator; the compiler refuses it.
    {"vertical_tab_between_tokens", "5.1", "ok", Compiler::Differs},
    // A default may use the parameters before it (12); the text is silent on assigning one
    // there, and the compiler takes the value stored.
    {"assignment_in_parameter_default", "12", "ok"},
    {"assignment_to_constant_in_default", "12, 6.7", "m.mdl(4,28): left side of '=' is not assignable"},
    {"resource_name_not_literal", "6.13.1 (the name given as literal argument)",
     "m.mdl(3,52): the name of a resource must be a string literal"},
    // 6 calls the material parts struct-like types describing a material; the text does not bar them
    // from function bodies, the compiler does, as it does the material.
    {"material_part_local_in_body", "6, 13.5", "m.mdl(3,20): variables of type 'material_geometry' are only allowed in materials"},
    // 14 names no types for annotation parameters; the compiler refuses the material's parts,
    // distribution functions and resources.
    {"annotation_parameter_material_part", "14", "m.mdl(3,26): parameter 's' of an annotation cannot have the type 'material_surface'"},
    {"annotation_parameter_resource", "14", "m.mdl(3,26): parameter 't' of an annotation cannot have the type 'texture_2d'"},
    // Resource paths (2.2): no back slash, colon, control code or DEL; a "." only once at the
    // start, a ".." only at the start or after another; in every resource constructor and place.
    {"resource_path_backslash", "2.2", "m.mdl(3,36): the resource path holds the forbidden character '\\'"},
    {"resource_path_colon", "2.2", "m.mdl(3,42): the resource path holds the forbidden character ':'"},
    {"resource_path_control_code", "2.2", "m.mdl(3,48): the resource path holds the forbidden character '\\x01'"},
    {"resource_path_delete", "2.2", "m.mdl(3,36): the resource path holds the forbidden character '\\x7F'"},
    {"resource_path_dot_inside_in_default", "2.2, 13.5", "m.mdl(3,57): the resource path holds the invalid directory name '.'"},
    {"resource_path_dot_twice", "2.2", "m.mdl(3,40): the resource path holds the invalid directory name '.'"},
    {"resource_path_dots_after_directory_in_let", "2.2, 13.8", "m.mdl(3,55): the resource path holds the invalid directory name '..'"},
    {"resource_path_absolute_dots_in_variant", "2.2, 13.6", "m.mdl(4,40): the resource path holds the invalid directory name '..'"},
    {"resource_path_dot_in_body", "2.2, 12", "m.mdl(5,31): the resource path holds the invalid directory name '.'"},
    {"resource_path_leading_dot", "2.2", "ok"},
    // "This declaration must declare a function, otherwise the program is ill-formed."
    {"call_of_local_variable", "12.4", "m.mdl(7,12): 'g' names a variable, not a function"},
    {"call_of_parameter", "12.4", "m.mdl(4,40): 'g' names a parameter, not a function"},
    {"call_of_outer_local", "12.4", "m.mdl(8,16): 'g' names a variable, not a function"},
    {"call_of_local_hiding_import", "12.4, 15.1", "m.mdl(8,12): 'sin' names a variable, not a function"},
    {"call_of_local_hiding_constructor", "12.4, 8.1", "m.mdl(7,12): 's' names a variable, not a function"},
    // The operators of constant expressions do not include '?:'.
    {"conditional_in_case_label", "6.6, 11.2", "m.mdl(6,10): '?:' is not allowed in a case label"},
    {"conditional_in_annotation_default", "6.6, 14", "m.mdl(3,22): '?:' is not allowed in the default of annotation parameter 'x'"},
    {"conditional_in_array_size", "6.6, 7", "m.mdl(5,11): '?:' is not allowed in an array size"},
    // A let-expression stands in function bodies given as an expression, variants and material
    // bodies only; it is no constant expression.
    {"let_in_function_parameter_default", "12.9, 12.1", "m.mdl(3,19): 'let' is allowed in materials, variants and functions defined by an expression, not in defaults or annotations"},
    {"let_in_material_parameter_default", "13.8, 13.5", "m.mdl(3,22): 'let' is allowed in materials, variants and functions defined by an expression, not in defaults or annotations"},
    {"let_in_field_default", "12.9, 8", "m.mdl(3,22): 'let' is allowed in materials, variants and functions defined by an expression, not in defaults or annotations"},
    {"let_in_annotation_argument", "6.6, 14", "m.mdl(4,23): 'let' is allowed in materials, variants and functions defined by an expression, not in defaults or annotations"},
    // The compiler takes one in the annotations of a material variant.
    {"let_in_variant_annotation", "13.6, 14", "m.mdl(5,27): 'let' is allowed in materials, variants and functions defined by an expression, not in defaults or annotations", Compiler::Differs},
    {"let_in_annotation_default", "6.6, 14", "m.mdl(3,24): 'let' is not allowed in the default of annotation parameter 'x'"},
    {"let_in_constant", "6.6, 6.7", "m.mdl(3,17): 'let' is not allowed in the constant expression of 'c'"},
    {"let_in_enum_value", "6.6, 9", "m.mdl(3,14): 'let' is not allowed in the value of enumerator 'k'"},
    // Annotations share the name space with functions and types.
    {"annotation_and_function_of_one_name", "14", "m.mdl(4,14): 'g' names an annotation and a function or type of this module"},
    {"annotation_and_struct_of_one_name", "14", "m.mdl(3,1): 's' names an annotation and a function or type of this module"},
    // A size identifier is declared once, in angle brackets, and obeys the normal scoping rules.
    {"size_declared_twice", "7", "m.mdl(3,30): the array size '<n>' of parameter 'b' is declared before: later uses are written 'n'"},
    {"size_declared_twice_other_element", "7", "m.mdl(3,30): the array size '<n>' of parameter 'b' is declared before: later uses are written 'n'"},
    {"size_declared_twice_in_material", "7, 13.5", "m.mdl(3,48): the array size '<n>' of parameter 'b' is declared before: later uses are written 'n'"},
    {"size_named_as_parameter", "7", "m.mdl(3,16): the array size 'n' of parameter 'a' has the name of a parameter"},
    {"size_declared_anew_by_result", "7, 12.5", "m.mdl(3,8): the result size of 'f' declares '<N>' anew: the size of a parameter is named 'N'"},
    {"size_of_parameter_in_result", "7, 12.5", "ok"},
    // No archive duplicates its contents in its search root: no package folder of its name and
    // no archive whose package path overlaps; neither is found. The compiler still finds the
    // modules of the folder.
    {"archive_beside_package_folder", "24.1.3", "inner.mdr: module '::inner::a' refused: the package 'inner' beside it duplicates its contents; neither is used"},
    {"archive_beside_overlapping_archive", "24.1.3", "inner.mdr: module '::inner::a' refused: the archive 'inner.x.mdr' beside it holds a package inside its own; neither is used"},
    {"package_folder_beside_archive", "24.1.3", "inner.mdr: module '::inner::b' refused: the package 'inner' beside it duplicates its contents; neither is used", Compiler::Differs},
    {"archive_alone_in_its_root", "24.1.3", "ok"},
    // Resources and distribution functions are no types of constant expressions; the compiler
    // takes a constant texture without a file.
    {"constant_of_bsdf", "6.6, 6.7", "m.mdl(3,14): a constant cannot have the type 'bsdf'"},
    {"constant_of_bsdf_array", "6.6, 6.7", "m.mdl(3,14): a constant cannot have the type 'bsdf[1]'"},
    {"constant_of_texture", "6.6, 6.7", "m.mdl(3,14): a constant cannot have the type 'texture_2d'", Compiler::Differs},
    // An array size is a constant non-negative integer expression; an enumeration value is
    // one and converts to int.
    {"enum_value_as_array_size", "7, 6.6, 9", "ok"},
    // The uniformity of a call and of a variant follow the function's body wherever it stands;
    // the compiler reads only a body declared before.
    // The compiler refuses it in about one run of four.
    {"variant_before_varying_definition", "12.7, 12.2, 13.1", "m.mdl(8,32): varying argument for uniform parameter 'thin_walled' of 'material'", Compiler::Varies},
    // Such a body's messages stand at its place, once.
    {"body_checked_before_its_place", "12", "m.mdl(11,31): unknown identifier 'unknown_value'"},
    {"call_before_varying_definition", "12.2, 13.1", "m.mdl(6,32): varying argument for uniform parameter 'thin_walled' of 'material'", Compiler::Differs},
    // The text is silent on a name in its own initializer; the compiler takes the new name as
    // declared from its declarator on.
    {"initializer_over_parameter", "12", "m.mdl(6,19): the initializer of 'a' reads 'a' itself"},
    {"initializer_over_local", "12", "m.mdl(7,19): the initializer of 'a' reads 'a' itself"},
    {"initializer_over_constant", "6.7, 12", "m.mdl(6,15): the initializer of 'a' reads 'a' itself"},
    {"initializer_over_let_variable", "13.8", "m.mdl(6,15): the initializer of 'a' reads 'a' itself"},
    {"initializer_over_loop_variable", "11.1", "m.mdl(7,19): the initializer of 'a' reads 'a' itself"},
    // The text is silent on a literal beyond the range of its type; the compiler refuses it.
    {"double_literal_too_big", "5.7.4", "m.mdl(3,25): the literal '1e309d' is too big for a double"},
    // Qualified names name declarations of imported modules, and a module does not import itself.
    {"own_declaration_by_full_name", "15.1", "m.mdl(4,29): '::m::g' names a declaration of this module, which is named without its module"},
    // "\\xnn" is two hexadecimal digits, "\\nnn" up to three octal ones; a byte is at most 255,
    // which the compiler does not hold to.
    {"hex_escape_of_two_digits", "5.7.5", "ok"},
    {"octal_escape_of_three_digits", "5.7.5", "ok"},
    {"octal_escape_above_a_byte", "5.7.5", "m.mdl(3,26): octal escape sequence out of range", Compiler::Differs},
};

std::string rootOf(const Form& form)
{
    return VornikTest::dataDir() + "/mdl_runtime/forms/" + form.folder;
}

// "ok", or the first error with its file relative to the root.
std::string verdictOf(const Form& form)
{
    ModuleLoader loader;
    loader.setSearchPaths({rootOf(form)});
    addArchiveLocators(loader); // as the runtime finds modules
    Diagnostics diags;
    const SemanticModule* m = loader.load("::m", diags);
    for (const Diagnostic& d : diags.all())
        if (d.severity == Severity::Error)
            return d.text().substr(rootOf(form).size() + 1);
    return m ? "ok" : "not loaded without an error";
}

TEST(LanguageForms, GetTheVerdictOfTheText)
{
    for (const Form& form : forms)
        EXPECT_EQ(verdictOf(form), form.verdict) << form.folder << " (section " << form.section << ")";
}

// One test a form: each call of the compiler takes a good part of a second, and the calls of
// all forms, one after the other, would run longer than any other test.
class ConformingCompiler : public testing::TestWithParam<Form>
{
};

TEST_P(ConformingCompiler, AgreesWhereTheTextDoesNotDecideAgainstIt)
{
    VORNIK_NEED_SHARED("mdl-reference/mdl-check", "independent MDL compiler");
    const Form& form = GetParam();
    const std::filesystem::path check = VornikTest::sharedPath("mdl-reference/mdl-check");
    const std::string command = check.string() + " '" + rootOf(form) + "' ::m 2>&1";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr) << command;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    const bool compilerAccepts = status == 0 && output == "ok\n";
    const bool textAccepts = std::string(form.verdict) == "ok";
    EXPECT_EQ(compilerAccepts, textAccepts == (form.compiler == Compiler::Agrees)) << form.folder << " (section " << form.section << ")\n" << output;
}

// The forms on which the compiler's verdict is one and the same in every run.
std::vector<Form> formsOfOneCompilerVerdict()
{
    std::vector<Form> steady;
    for (const Form& form : forms)
        if (form.compiler != Compiler::Varies)
            steady.push_back(form);
    return steady;
}

INSTANTIATE_TEST_SUITE_P(LanguageForms, ConformingCompiler, testing::ValuesIn(formsOfOneCompilerVerdict()),
                         [](const testing::TestParamInfo<Form>& info) { return std::string(info.param.folder); });

} // namespace
} // namespace mdlrt::lang
