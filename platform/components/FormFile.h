#pragma once
// Form files: the designed components of a form (or data module) class as text, one file
// per class, kept beside the class's unit and named by the class description
// (TClassBuilder::FormFile, a path relative to the form-file root). Creating a form reads
// the files of its class and of every ancestor that has one, base class first, so a derived
// class's file adds components to its ancestor's and changes their properties.
//
// The format (UTF-8; '#' starts a comment that runs to the end of the line):
//
//     # The root names the form and the class this file belongs to.
//     frmCopy : TfrmCopy {
//         Caption = "复制"                 # texts in double quotes; \" \\ \n \r \t escapes
//         ClientWidth = 507                # numbers: 12, -13, 2.5, $00ECFFFB
//         Color = clBtnFace                # identifiers: enumeration names, True/False,
//         Position = poScreenCenter        #   colour, cursor and charset names ...
//         Font.Name = "宋体"               # a path reaches into class properties
//         Font.Style = [fsBold]            # sets in brackets
//         ShortCutDemo.ShortCut = "Ctrl+H" # short-cuts as texts
//         OnCreate = FormCreate            # events: a published method of the form class
//         ActiveControl = edSource1        # class properties: another component by name
//         pnlBottom : TPanel {             # a new component: name : class { ... }
//             Align = alBottom             #   nested blocks are nested controls (parent),
//             BBOK : TBitBtn {             #   menu items in menus, sheets in page controls;
//                 Caption = "下一步(&N)"    #   every component is owned by the form
//                 OnClick = BBOKClick
//             }
//         }
//         cbo01 : TComboBox {
//             Items = ("1.一般", "2.急件", "")   # string lists in parentheses
//         }
//         Status : TStatusBar {
//             Panels = [ { Text = "浏览" Width = 40 } { Width = 400 } ]   # collections
//         }
//     }
//
// A derived class's file has the same shape with its own class at the root. Inside it,
// `Name { ... }` without a class changes a component an ancestor's file made (and may nest
// new components in it); `Name : Class { ... }` always makes a new one. Assigning a string
// list or a collection replaces it as a whole.
//
// Every mistake - an unknown class, property, handler or component, a value the property
// cannot take, a syntax error - raises EFormFileError naming the file, the line and the name.
#include "platform/components/Classes.h"

#include <string>

class EFormFileError : public Exception {
public:
    EFormFileError(const std::string& file, int line, const std::string& name,
                   const std::string& message);
    const std::string& File() const { return file_; }
    int Line() const { return line_; }
    /// The name the error is about (class, property, handler or component); may be empty.
    const std::string& Name() const { return name_; }

private:
    std::string file_;
    int line_;
    std::string name_;
};

/// The folder the form-file paths of classes are relative to: the folder set with
/// SetFormFileRoot, else the environment variable CLN_FORM_ROOT, else the source tree this
/// library was built from (so a build runs from its checkout); an installed program sets
/// CLN_FORM_ROOT to the folder the form files are installed in.
std::string FormFileRoot();
void SetFormFileRoot(const std::string& folder);

/// Builds the components of `root` from the form files of its class and its ancestors, then
/// binds the published fields and runs Loaded on everything read. Forms and data modules
/// call it while they are being created.
void InitInheritedComponent(TComponent& root);

/// Reads one form text onto `root`; `fileName` is only used in error messages. References
/// are resolved and Loaded runs, as for a class's file.
void ReadFormText(TComponent& root, const std::string& text, const std::string& fileName);
