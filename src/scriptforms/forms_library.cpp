// The forms library's declarations and bindings: the class tree, property
// and event names of the dialect's standard import units (classes, controls,
// forms, standard controls, extra controls, buttons, graphics), so scripts
// written for them run unchanged.

#include "scriptforms/forms_library.h"

#include "common/language.h"
#include "common/message_box.h"
#include "pascal/library.h"
#include "pascal/value.h"
#include "scriptforms/controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>

#include <filesystem>
#include <memory>

namespace dln::scriptforms {

using pascal::Call;
using pascal::ErrorType;
using pascal::HostFunction;
using pascal::ScriptError;

namespace {

// The program's window, as last given to SetProgramWindow. Being a QPointer, it reads as null once
// that widget is deleted, so Application.Handle and Application.BringToFront check it before each
// use. RegisterFormsLibrary wraps whatever it holds at that moment as Self, so a window set
// afterwards never becomes Self's.
QPointer<QWidget> g_program_window;
// The host's reaction to Application.Terminate, shared by every engine registered in this process.
// When it is empty, Terminate falls back to a queued quit of the Qt application.
std::function<void()> g_terminate;

// Returns the Control behind the running method's Self. When Self is nil or its native object is
// of another type, this raises a script null pointer exception instead. That way no control
// binding ever reaches a TFont, TPicture or TApplication native object by mistake.
Control& Ctl(Call& c) {
    auto* s = dynamic_cast<Control*>(c.self());
    if (!s) {
        throw ScriptError(ErrorType::erNullPointerException, "Nil object");
    }
    return *s;
}

// Returns argument i as a Control. It returns nullptr for nil and for objects whose native state
// is not a Control, so callers treat both as "no control": Create(nil) has no owner, Parent := nil
// detaches, and ActiveControl := nil does nothing.
Control* CtlArg(Call& c, int i) {
    return dynamic_cast<Control*>(c.object(i));
}

// Returns the control's widget as Qt type W, or null when the control uses another widget class.
// This lets one binding serve classes built on different widgets. Bindings test the result and do
// nothing on null, as ReadOnly does on a widget that is neither a line edit nor a memo.
template <class W> W* As(Control& c) {
    return qobject_cast<W*>(&c.Widget());
}

// Every binding first rethrows what an event handler raised while the script
// waited, and turns errors of Qt or the system into script errors.
HostFunction Bind(const std::shared_ptr<Library>& lib, std::function<void(Call&, Library&)> fn) {
    // The lambda holds the shared Library, so each binding keeps it alive for as long as the
    // engine keeps the binding. RethrowPending runs before fn, so an error that a handler raised
    // during a Qt event surfaces at the script's next library call, before that call changes
    // anything.
    return [lib, fn = std::move(fn)](Call& c) {
        lib->RethrowPending();
        try {
            fn(c, *lib);
        } catch (const ScriptError&) {
            throw;
        } catch (const std::exception& e) {
            throw ScriptError(ErrorType::erException, e.what());
        }
    };
}

// Records the anchor baseline: the widget's current geometry and its parent's current size. A
// parentless widget records an empty QSize. Callers run this after every geometry, anchor or
// parent change made by the script, so Arrange measures anchored distances from what the script
// last set.
void Remember(Control& c) {
    QWidget& w = c.Widget();
    c.base_geometry = w.geometry();
    c.base_parent = w.parentWidget() ? w.parentWidget()->size() : QSize();
}

// Fits a label or image to its content when AutoSize is on, and does nothing for widgets that are
// not QLabels. An image takes its picture's size, but only once a non-null pixmap is loaded. A
// word-wrapped label keeps its width and takes the height its text needs at that width. Any other
// label takes its size hint.
void AutoSizeLabel(Control& c) {
    auto* l = qobject_cast<QLabel*>(c.widget);
    if (!l || !c.auto_size) {
        return;
    }
    if (c.kind == Kind::Image) {
        auto* p = dynamic_cast<PictureState*>(c.picture_object.native());
        if (p && p->pixmap && !p->pixmap->isNull()) {
            l->resize(p->pixmap->size());
        }
    } else if (c.word_wrap) {
        l->resize(l->width(), l->heightForWidth(l->width()));
    } else {
        l->resize(l->sizeHint());
    }
    // The fitted size becomes the new anchor baseline. Otherwise a later Arrange would pull the
    // label back toward the size it had before the text or font changed.
    Remember(c);
}

// The order of the tests matters. A form, or any widget that is a top-level window, reports its
// window title whatever its widget class. A panel's caption label comes before the widget-class
// tests. Widgets matching none of the tests read as an empty string. Both the Caption and the Text
// properties are served by this function.
std::string CaptionOf(Control& c) {
    QWidget& w = c.Widget();
    if (c.kind == Kind::Form || w.isWindow()) {
        return FromQ(w.windowTitle());
    }
    if (c.caption_label) {
        return FromQ(c.caption_label->text());
    }
    if (auto* l = qobject_cast<QLabel*>(&w)) {
        return FromQ(l->text());
    }
    if (auto* b = qobject_cast<QAbstractButton*>(&w)) {
        return FromQ(b->text());
    }
    if (auto* g = qobject_cast<QGroupBox*>(&w)) {
        return FromQ(g->title());
    }
    if (auto* e = qobject_cast<QLineEdit*>(&w)) {
        return FromQ(e->text());
    }
    if (auto* cb = qobject_cast<QComboBox*>(&w)) {
        return FromQ(cb->currentText());
    }
    if (auto* m = qobject_cast<QPlainTextEdit*>(&w)) {
        return FromQ(m->toPlainText());
    }
    return {};
}

// Follows the same order as CaptionOf, so what is written here reads back there. A label is
// refitted after its text changes. A combo box is synced first, so findText searches the script's
// current Items.
void SetCaption(Library& lib, Control& c, std::string_view text) {
    QWidget& w = c.Widget();
    const QString q = ToQ(text);
    if (c.kind == Kind::Form || w.isWindow()) {
        w.setWindowTitle(q);
    } else if (c.caption_label) {
        c.caption_label->setText(q);
    } else if (auto* l = qobject_cast<QLabel*>(&w)) {
        l->setText(q);
        AutoSizeLabel(c);
    } else if (auto* b = qobject_cast<QAbstractButton*>(&w)) {
        b->setText(q);
    } else if (auto* g = qobject_cast<QGroupBox*>(&w)) {
        g->setTitle(q);
    } else if (auto* e = qobject_cast<QLineEdit*>(&w)) {
        e->setText(q);
    } else if (auto* cb = qobject_cast<QComboBox*>(&w)) {
        lib.SyncItems(c);
        if (cb->isEditable()) {
            cb->setEditText(q);
        } else {
            // On a list-only combo box the text must name an item. For example, with Items a and
            // b, Text := 'b' selects row 1, while Text := 'c' gets -1 from findText and leaves no
            // row selected.
            cb->setCurrentIndex(cb->findText(q));
        }
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(&w)) {
        m->setPlainText(q);
    }
}

// A form is moved and resized in two separate steps. It records no anchor baseline, since it is a
// window with no parent to lay out in.
void SetGeometry(Library& lib, Control& c, const QRect& r) {
    QWidget& w = c.Widget();
    if (c.kind == Kind::Form) {
        w.move(r.topLeft());
        w.resize(r.size());
        return;
    }
    w.setGeometry(r);
    Remember(c);
    // Only an aligned control makes its parent re-arrange. Arrange decides an aligned control's
    // geometry itself, while an unaligned control keeps exactly the rectangle it was given.
    if (w.parentWidget() && c.align != alNone) {
        lib.Arrange(w.parentWidget());
    }
}

// Stores the TColor, then paints it into the widget's palette. Text fields (edit, memo, list box,
// combo box) use the Base role and everything else uses Window. For clNone and clDefault, where
// ToQColor gives an invalid colour, the application palette's colour for that role comes back
// instead.
void SetColor(Control& c, std::int32_t color) {
    c.color = color;
    QWidget& w = c.Widget();
    QColor q = ToQColor(color);
    QPalette pal = w.palette();
    const QPalette app = QApplication::palette();
    const bool field = qobject_cast<QLineEdit*>(&w) || qobject_cast<QPlainTextEdit*>(&w) ||
                       qobject_cast<QListWidget*>(&w) || qobject_cast<QComboBox*>(&w);
    const QPalette::ColorRole role = field ? QPalette::Base : QPalette::Window;
    pal.setColor(role, q.isValid() ? q : app.color(role));
    w.setPalette(pal);
    // Background filling is turned on only for a real colour on a non-field widget. A default
    // colour then leaves the background to the parent and style. This also undoes Transparent :=
    // True whenever a valid colour is set afterwards.
    w.setAutoFillBackground(q.isValid() && !field);
}

// Creates the control's TStringList on first use and syncs it at once. Each combo box, list box,
// radio group or memo thus gets exactly one list object, and every Items or Lines read returns
// that same object.
pascal::ObjectRef& ItemsOf(Call& c, Library& lib, Control& ctl) {
    if (!ctl.items.get()) {
        ctl.items = c.new_object(lib.string_list_class);
        lib.SyncItems(ctl);
        // A memo's lines start as what it shows.
        if (auto* m = qobject_cast<QPlainTextEdit*>(ctl.widget)) {
            std::vector<std::string> lines;
            // Seeds a memo's Lines from the text it already shows, one entry per newline-separated
            // line. For example, "a\nb" gives two lines, a and b.
            for (const QString& l : m->toPlainText().split(QLatin1Char('\n'))) {
                lines.push_back(FromQ(l));
            }
            // Splitting an empty text yields one empty string, so an empty memo is special-cased
            // to start with no lines rather than one blank line.
            if (m->toPlainText().isEmpty()) {
                lines.clear();
            }
            pascal::set_string_list_lines(ctl.items.native(), lines);
            // Records these lines as what the widget shows, so the list and the memo start out in
            // agreement.
            ctl.shown_items = lines;
        }
    }
    return ctl.items;
}

// Creates the control's TFont on first use, aimed at the control's widget and starting from the
// widget's current QFont. Reading Font.Name or Font.Size before any change therefore reports what
// the widget really uses. The font's own Color stays clDefault until the script sets it.
pascal::ObjectRef& FontOf(Call& c, Library& lib, Control& ctl) {
    if (!ctl.font_object.get()) {
        ctl.font_object = c.new_object(lib.font_class);
        auto* f = static_cast<FontState*>(ctl.font_object.native());
        f->target = &ctl.Widget();
        f->font = ctl.Widget().font();
    }
    return ctl.font_object;
}

// The TFont counterpart of Ctl: a nil Self or a non-font native object raises a script null
// pointer exception.
FontState& FontSelf(Call& c) {
    auto* f = dynamic_cast<FontState*>(c.self());
    if (!f) {
        throw ScriptError(ErrorType::erNullPointerException, "Nil object");
    }
    return *f;
}

// After a font change: labels grow with their text.
void FontChanged(Library& lib, FontState& f) {
    // Apply pushes the font state onto its target widget. When that widget belongs to a control,
    // the control is then refitted, so an auto-sized label grows or shrinks with a larger or
    // smaller font.
    f.Apply();
    if (Control* c = lib.ControlOf(f.target)) {
        AutoSizeLabel(*c);
    }
}

using Member = Handler Control::*;

HostFunction AutoSizeGetter(const std::shared_ptr<Library>& lib) {
    // AutoSize is shared by TCustomLabel and TImage; it reads the stored flag, not the widget.
    return Bind(lib, [](Call& c, Library&) { c.result_boolean(Ctl(c).auto_size); });
}

HostFunction AutoSizeSetter(const std::shared_ptr<Library>& lib) {
    return Bind(lib, [](Call& c, Library&) {
        Ctl(c).auto_size = c.boolean(0);
        // Turning AutoSize on refits the control immediately. Turning it off leaves the current
        // size as it is.
        AutoSizeLabel(Ctl(c));
    });
}

// An event property: the routine's address, read and written.
void Event(pascal::ClassBuilder& b, const std::shared_ptr<Library>& lib, const char* decl,
           Member m) {
    // An event property is just the stored handler number, read and written as an integer, with 0
    // meaning no handler. The member pointer lets this one helper serve all eight events.
    // Library::Dispatch later runs whatever number is stored when the matching Qt event arrives.
    b.property(decl, Bind(lib, [m](Call& c, Library&) { c.result_integer(Ctl(c).*m); }),
               Bind(lib, [m](Call& c, Library&) { Ctl(c).*m = c.integer(0); }));
}

void Caption(pascal::ClassBuilder& b, const std::shared_ptr<Library>& lib, const char* decl) {
    // One get/set pair published under the name a class uses: Caption on forms, labels, buttons,
    // group boxes and panels, and Text on edits and memos.
    b.property(decl, Bind(lib, [](Call& c, Library&) { c.result_string(CaptionOf(Ctl(c))); }),
               Bind(lib, [](Call& c, Library& l) { SetCaption(l, Ctl(c), c.string(0)); }));
}

void FontAndColor(pascal::ClassBuilder& b, const std::shared_ptr<Library>& lib) {
    // The Font getter hands out the control's own TFont object, created on demand.
    b.property("Font: TFont",
               Bind(lib, [](Call& c, Library& l) { c.result_object(FontOf(c, l, Ctl(c)).get()); }),
               Bind(lib,
                    [](Call& c, Library& l) {
                        // Assigning Font copies the name, size, style and colour from the given
                        // TFont into the control's own font, instead of sharing the object. Later
                        // changes to the source font therefore do not reach the control. Nil, or
                        // an object that is not a TFont, is ignored.
                        auto* from = dynamic_cast<FontState*>(c.object(0));
                        if (!from) {
                            return;
                        }
                        auto* f = static_cast<FontState*>(FontOf(c, l, Ctl(c)).native());
                        f->font = from->font;
                        f->color = from->color;
                        FontChanged(l, *f);
                    }))
        .property("Color: TColor",
                  Bind(lib, [](Call& c, Library&) { c.result_integer(Ctl(c).color); }),
                  Bind(lib, [](Call& c, Library&) {
                      SetColor(Ctl(c), static_cast<std::int32_t>(c.integer(0)));
                  }));
}

void Items(pascal::ClassBuilder& b, const std::shared_ptr<Library>& lib, const char* decl) {
    // The Items or Lines getter returns the control's own list. Changes the script makes through
    // it reach the widget at the library's sync points.
    b.property(decl,
               Bind(lib, [](Call& c, Library& l) { c.result_object(ItemsOf(c, l, Ctl(c)).get()); }),
               Bind(lib, [](Call& c, Library& l) {
                   // Assigning a list copies its lines into the control's own list and then syncs
                   // the widget. The control never adopts the assigned object, so freeing or
                   // changing that object later has no effect on the control.
                   Control& ctl = Ctl(c);
                   pascal::set_string_list_lines(ItemsOf(c, l, ctl).native(),
                                                 pascal::string_list_lines(c.object(0)));
                   l.SyncItems(ctl);
               }));
}

// Syncs first, so the widget's rows match the script's Items before an index is read. A combo box
// gives its current index and a list box its current row. Otherwise the first checked radio button
// counts. The result is -1 when none is checked or the widget is none of these.
int CurrentIndex(Library& l, Control& ctl) {
    l.SyncItems(ctl);
    if (auto* cb = qobject_cast<QComboBox*>(ctl.widget)) {
        return cb->currentIndex();
    }
    if (auto* lb = qobject_cast<QListWidget*>(ctl.widget)) {
        return lb->currentRow();
    }
    for (std::size_t i = 0; i < ctl.radio_buttons.size(); ++i) {
        if (QRadioButton* b = ctl.radio_buttons[i].data(); b && b->isChecked()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Accepts -1 through count-1, counted on the synced items. For example, with three items,
// ItemIndex := 3 raises "List index out of bounds (3)", while -1 clears the selection.
void SetCurrentIndex(Library& l, Control& ctl, std::int64_t index) {
    l.SyncItems(ctl);
    const int count = static_cast<int>(ctl.shown_items.size());
    if (index < -1 || index >= count) {
        throw ScriptError(ErrorType::erException,
                          "List index out of bounds (" + std::to_string(index) + ")");
    }
    // quiet marks the change as the library's own, so the signals it triggers do not run the
    // script's OnChange or OnClick handlers.
    ctl.quiet = true;
    if (auto* cb = qobject_cast<QComboBox*>(ctl.widget)) {
        cb->setCurrentIndex(static_cast<int>(index));
    } else if (auto* lb = qobject_cast<QListWidget*>(ctl.widget)) {
        lb->setCurrentRow(static_cast<int>(index));
    } else if (ctl.kind == Kind::RadioGroup) {
        for (std::size_t i = 0; i < ctl.radio_buttons.size(); ++i) {
            if (QRadioButton* b = ctl.radio_buttons[i].data()) {
                // No button checked is a state exclusive buttons cannot reach by themselves.
                b->setAutoExclusive(false);
                b->setChecked(static_cast<std::int64_t>(i) == index);
                b->setAutoExclusive(true);
            }
        }
    }
    ctl.quiet = false;
}

// The constructors: Create(AOwner) for every component; a form also
// CreateNew(AOwner, Dummy).
HostFunction Constructor(const std::shared_ptr<Library>& lib) {
    // Serves both Create(AOwner) and CreateNew(AOwner, Dummy). The factory has already made the
    // Control, and here it gets its widget and its script object, which later becomes Sender for
    // its handlers. A nil or non-control AOwner means that no control frees it.
    return Bind(lib, [](Call& c, Library&) {
        Control& ctl = Ctl(c);
        ctl.Create(c.self_ref(), CtlArg(c, 0));
    });
}

// The declarations are given as dialect source text. The bindings rely on their ordinals: TAlign
// follows the Align enum, and sets are read as one bit per ordinal, lowest first. So akLeft is bit
// 1, akTop 2, akRight 4 and akBottom 8, matching the Anchor values, and TFontStyles works the same
// way.
void RegisterTypes(pascal::Engine& e) {
    e.add_type("TNotifyEvent", "procedure(Sender: TObject) of object");
    e.add_type("TCloseAction", "(caNone, caHide, caFree, caMinimize)");
    e.add_type("TCloseEvent", "procedure(Sender: TObject; var Action: TCloseAction) of object");
    e.add_type("TCloseQueryEvent", "procedure(Sender: TObject; var CanClose: Boolean) of object");
    e.add_type("TAlign", "(alNone, alTop, alBottom, alLeft, alRight, alClient)");
    e.add_type("TAnchorKind", "(akLeft, akTop, akRight, akBottom)");
    e.add_type("TAnchors", "set of TAnchorKind");
    e.add_type("TColor", "Integer");
    e.add_type("TModalResult", "Integer");
    e.add_type("TFontStyle", "(fsBold, fsItalic, fsUnderline, fsStrikeOut)");
    e.add_type("TFontStyles", "set of TFontStyle");
    e.add_type("TFormBorderStyle",
               "(bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin)");
    e.add_type("TBorderStyle", "TFormBorderStyle");
    e.add_type("TBorderIcon", "(biSystemMenu, biMinimize, biMaximize, biHelp)");
    e.add_type("TBorderIcons", "set of TBorderIcon");
    e.add_type("TPosition", "(poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, "
                            "poScreenCenter, poDesktopCenter, poMainFormCenter, "
                            "poOwnerFormCenter)");
    e.add_type("TWindowState", "(wsNormal, wsMinimized, wsMaximized)");
    e.add_type("TCheckBoxState", "(cbUnchecked, cbChecked, cbGrayed)");
    e.add_type("TComboBoxStyle", "(csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, "
                                 "csOwnerDrawVariable)");
    e.add_type("TScrollStyle", "(ssNone, ssHorizontal, ssVertical, ssBoth)");
    e.add_type("TAlignment", "(taLeftJustify, taRightJustify, taCenter)");
    e.add_type("TBevelCut", "(bvNone, bvLowered, bvRaised, bvSpace)");
    e.add_type("TBitBtnKind", "(bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, "
                              "bkAbort, bkRetry, bkIgnore, bkAll)");
    struct Const {
        const char* name;
        std::int64_t value;
    };
    // The four mr values that the native ModalResult enum names carry the same numbers here, so
    // native code and scripts agree on them.
    static constexpr Const kModal[] = {
        {"mrNone", 0},  {"mrOk", 1},      {"mrCancel", 2},    {"mrAbort", 3},
        {"mrRetry", 4}, {"mrIgnore", 5},  {"mrYes", 6},       {"mrNo", 7},
        {"mrAll", 8},   {"mrNoToAll", 9}, {"mrYesToAll", 10}, {"mrClose", 11},
    };
    // The modal results are plain Integer constants, matching the Integer type of every
    // ModalResult property.
    for (const auto& k : kModal) {
        e.add_constant(k.name, k.value, "Integer");
    }
    // TColor: $00BBGGRR; system colours by their Windows index.
    static constexpr Const kColors[] = {
        {"clBlack", 0x000000},
        {"clMaroon", 0x000080},
        {"clGreen", 0x008000},
        {"clOlive", 0x008080},
        {"clNavy", 0x800000},
        {"clPurple", 0x800080},
        {"clTeal", 0x808000},
        {"clGray", 0x808080},
        {"clSilver", 0xC0C0C0},
        {"clRed", 0x0000FF},
        {"clLime", 0x00FF00},
        {"clYellow", 0x00FFFF},
        {"clBlue", 0xFF0000},
        {"clFuchsia", 0xFF00FF},
        {"clAqua", 0xFFFF00},
        {"clWhite", 0xFFFFFF},
        {"clLtGray", 0xC0C0C0},
        {"clDkGray", 0x808080},
        {"clNone", clNone},
        {"clDefault", clDefault},
        {"clBtnFace", -16777201},
        {"clWindow", -16777211},
        {"clWindowText", -16777208},
        {"clHighlight", -16777203},
        {"clHighlightText", -16777202},
        {"clBtnText", -16777198},
        {"clInfoBk", -16777192},
        {"clInfoText", -16777193},
        {"clGrayText", -16777199},
        {"clBtnShadow", -16777200},
    };
    // Colours are typed TColor. clNone and clDefault reuse the native constants, so ToQColor
    // recognises the values scripts pass back.
    for (const auto& k : kColors) {
        e.add_constant(k.name, k.value, "TColor");
    }
}

// Declares TFont and TPicture and keeps their class info in the library. FontOf and the Picture
// property need it to create these objects on demand.
void RegisterGraphics(pascal::Engine& e, const std::shared_ptr<Library>& lib) {
    e.add_class("TPersistent", "TObject");
    e.add_class("TGraphicsObject", "TPersistent");
    // A TFont the script creates itself has no target, so its changes only show once it is
    // assigned to a control's Font, which copies it.
    lib->font_class =
        e.add_class("TFont", "TGraphicsObject")
            .factory([] { return std::make_unique<FontState>(); })
            .property(
                "Name: string",
                Bind(lib,
                     [](Call& c, Library&) { c.result_string(FromQ(FontSelf(c).font.family())); }),
                Bind(lib,
                     [](Call& c, Library& l) {
                         FontSelf(c).font.setFamily(ToQ(c.string(0)));
                         FontChanged(l, FontSelf(c));
                     }))
            .property("Size: Integer",
                      Bind(lib, [](Call& c,
                                   Library&) { c.result_integer(FontSelf(c).font.pointSize()); }),
                      Bind(lib,
                           [](Call& c, Library& l) {
                               // Sizes outside 1 to 512 points are ignored without an error.
                               if (c.integer(0) > 0 && c.integer(0) <= 512) {
                                   FontSelf(c).font.setPointSize(static_cast<int>(c.integer(0)));
                                   FontChanged(l, FontSelf(c));
                               }
                           }))
            .property(
                "Height: Integer",
                Bind(lib,
                     [](Call& c, Library&) {
                         const QFont& f = FontSelf(c).font;
                         // Height is reported negative, as a pixel height. A font set in points is
                         // converted at 96 pixels per inch and rounded. For example, 10 points
                         // gives (960 + 36) / 72 = 13, so Height reads -13.
                         c.result_integer(f.pixelSize() > 0 ? -f.pixelSize()
                                                            : -(f.pointSize() * 96 + 36) / 72);
                     }),
                Bind(lib,
                     [](Call& c, Library& l) {
                         // Either sign sets the same pixel size: Height := -12 and Height := 12
                         // both give 12 pixels. Zero, or a magnitude above 512, is ignored.
                         const std::int64_t h = c.integer(0) < 0 ? -c.integer(0) : c.integer(0);
                         if (h > 0 && h <= 512) {
                             FontSelf(c).font.setPixelSize(static_cast<int>(h));
                             FontChanged(l, FontSelf(c));
                         }
                     }))
            .property("Color: TColor",
                      Bind(lib, [](Call& c, Library&) { c.result_integer(FontSelf(c).color); }),
                      Bind(lib,
                           [](Call& c, Library& l) {
                               FontSelf(c).color = static_cast<std::int32_t>(c.integer(0));
                               FontChanged(l, FontSelf(c));
                           }))
            .property("Style: TFontStyles",
                      Bind(lib,
                           [](Call& c, Library&) {
                               const QFont& f = FontSelf(c).font;
                               // The style set as bits in TFontStyle order: bold 1, italic 2,
                               // underline 4, strike-out 8. For example, [fsBold, fsUnderline]
                               // reads as 5.
                               c.result_integer((f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) |
                                                (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0));
                           }),
                      Bind(lib,
                           [](Call& c, Library& l) {
                               QFont& f = FontSelf(c).font;
                               // Each style is set from its own bit, so an assignment replaces the
                               // whole style set instead of adding to it.
                               const std::uint64_t s = c.set(0);
                               f.setBold(s & 1);
                               f.setItalic(s & 2);
                               f.setUnderline(s & 4);
                               f.setStrikeOut(s & 8);
                               FontChanged(l, FontSelf(c));
                           }))
            .info();
    lib->picture_class =
        e.add_class("TPicture", "TPersistent")
            .factory([] { return std::make_unique<PictureState>(); })
            .method("procedure LoadFromFile(const FileName: string);",
                    Bind(lib,
                         [](Call& c, Library&) {
                             // The file is read through the engine's file access and decoded with
                             // QPixmap::loadFromData, which detects the image format from the
                             // data. A file that cannot be read, or data that cannot be decoded,
                             // raises a script error naming the file.
                             auto* p = dynamic_cast<PictureState*>(c.self());
                             const std::string name(c.string(0));
                             auto bytes = pascal::file_access(c).read(name);
                             QPixmap pix;
                             if (!bytes ||
                                 !pix.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                                                   static_cast<uint>(bytes->size()))) {
                                 throw ScriptError(ErrorType::erException,
                                                   "Cannot load the picture \"" + name + "\"");
                             }
                             // The pixmap is kept even without an owning image. When the picture
                             // belongs to an image, the image shows it at once and auto-sizes to
                             // it.
                             p->pixmap = pix;
                             if (Control* img = p->owner) {
                                 if (auto* l = qobject_cast<QLabel*>(img->widget)) {
                                     l->setPixmap(pix);
                                 }
                                 AutoSizeLabel(*img);
                             }
                         }))
            .property("Width: Integer",
                      Bind(lib,
                           [](Call& c, Library&) {
                               auto* p = dynamic_cast<PictureState*>(c.self());
                               // Width and Height read 0 until a picture has been loaded.
                               c.result_integer(p && p->pixmap ? p->pixmap->width() : 0);
                           }))
            .property("Height: Integer",
                      Bind(lib,
                           [](Call& c, Library&) {
                               auto* p = dynamic_cast<PictureState*>(c.self());
                               c.result_integer(p && p->pixmap ? p->pixmap->height() : 0);
                           }))
            .info();
}

void RegisterControl(pascal::Engine& e, const std::shared_ptr<Library>& lib) {
    // Name and Tag are plain stored values. Name also appears in the Parent setter's error
    // message.
    e.add_class("TComponent", "TPersistent")
        .method("constructor Create(AOwner: TComponent);", Constructor(lib))
        .property("Name: string",
                  Bind(lib, [](Call& c, Library&) { c.result_string(Ctl(c).name); }),
                  Bind(lib, [](Call& c, Library&) { Ctl(c).name = std::string(c.string(0)); }))
        .property("Tag: Integer",
                  Bind(lib, [](Call& c, Library&) { c.result_integer(Ctl(c).tag); }),
                  Bind(lib, [](Call& c, Library&) {
                      Ctl(c).tag = static_cast<std::int32_t>(c.integer(0));
                  }));

    // Builds the getter and setter for one geometry field, chosen by index: 0 is Left, 1 Top, 2
    // Width and 3 Height. The setter changes only that field and goes through SetGeometry.
    // Negative sizes become 0, so Width := -5 gives a width of 0.
    auto geometry = [&](const char* decl, int which) {
        return std::make_pair(
            decl,
            std::make_pair(Bind(lib,
                                [which](Call& c, Library&) {
                                    const QRect g = Ctl(c).Widget().geometry();
                                    const int v[] = {g.left(), g.top(), g.width(), g.height()};
                                    c.result_integer(v[which]);
                                }),
                           Bind(lib, [which](Call& c, Library& l) {
                               Control& ctl = Ctl(c);
                               QRect g = ctl.Widget().geometry();
                               const int v = static_cast<int>(c.integer(0));
                               switch (which) {
                               case 0:
                                   g.moveLeft(v);
                                   break;
                               case 1:
                                   g.moveTop(v);
                                   break;
                               case 2:
                                   g.setWidth(std::max(0, v));
                                   break;
                               default:
                                   g.setHeight(std::max(0, v));
                                   break;
                               }
                               SetGeometry(l, ctl, g);
                           })));
    };
    auto control = e.add_class("TControl", "TComponent");
    // Parent names the class below; its members follow.
    e.add_class("TWinControl", "TControl");
    // ClientWidth and ClientHeight reuse the Width and Height bindings, so on every control they
    // equal Width and Height.
    for (auto [decl, fns] :
         {geometry("Left: Integer", 0), geometry("Top: Integer", 1), geometry("Width: Integer", 2),
          geometry("Height: Integer", 3), geometry("ClientWidth: Integer", 2),
          geometry("ClientHeight: Integer", 3)}) {
        control.property(decl, fns.first, fns.second);
    }
    control
        .method("procedure SetBounds(ALeft, ATop, AWidth, AHeight: Integer);",
                Bind(lib,
                     [](Call& c, Library& l) {
                         // Sets all four fields in one SetGeometry call, so an aligned control
                         // re-arranges its parent once instead of four times.
                         SetGeometry(
                             l, Ctl(c),
                             QRect(static_cast<int>(c.integer(0)), static_cast<int>(c.integer(1)),
                                   static_cast<int>(std::max<std::int64_t>(0, c.integer(2))),
                                   static_cast<int>(std::max<std::int64_t>(0, c.integer(3)))));
                     }))
        .property("Align: TAlign",
                  Bind(lib, [](Call& c, Library&) { c.result_integer(Ctl(c).align); }),
                  Bind(lib,
                       [](Call& c, Library& l) {
                           // The parent re-arranges as soon as Align changes. A control without a
                           // parent only stores the value until the Parent setter arranges it.
                           Control& ctl = Ctl(c);
                           ctl.align = static_cast<int>(c.integer(0));
                           if (QWidget* p = ctl.Widget().parentWidget()) {
                               l.Arrange(p);
                           }
                       }))
        .property("Anchors: TAnchors",
                  Bind(lib, [](Call& c, Library&) { c.result_integer(Ctl(c).anchors); }),
                  Bind(lib,
                       [](Call& c, Library&) {
                           Control& ctl = Ctl(c);
                           // Remember fixes the distances that anchors keep at the moment Anchors
                           // is set. Geometry the script sets later also renews the baseline
                           // through SetGeometry.
                           ctl.anchors = static_cast<unsigned>(c.set(0));
                           Remember(ctl);
                       }))
        .property(
            "Enabled: Boolean",
            Bind(lib, [](Call& c, Library&) { c.result_boolean(Ctl(c).Widget().isEnabled()); }),
            Bind(lib, [](Call& c, Library&) { Ctl(c).Widget().setEnabled(c.boolean(0)); }))
        .property("Visible: Boolean",
                  Bind(lib, [](Call& c, Library&) { c.result_boolean(Ctl(c).visible); }),
                  Bind(lib,
                       [](Call& c, Library& l) {
                           // visible holds the script's wish even when it cannot apply yet. Forms
                           // are shown through Library::Show or hidden. Other controls only change
                           // their widget once they have a parent, since a parentless widget would
                           // open as a window of its own. The Parent setter applies the stored
                           // wish later.
                           Control& ctl = Ctl(c);
                           ctl.visible = c.boolean(0);
                           if (ctl.kind == Kind::Form) {
                               if (ctl.visible) {
                                   l.Show(ctl);
                               } else {
                                   ctl.Widget().hide();
                               }
                           } else if (ctl.Widget().parentWidget()) {
                               ctl.Widget().setVisible(ctl.visible);
                           }
                       }))
        .property("Hint: string",
                  Bind(lib, [](Call& c, Library&) { c.result_string(Ctl(c).hint); }),
                  Bind(lib,
                       [](Call& c, Library&) {
                           Control& ctl = Ctl(c);
                           ctl.hint = std::string(c.string(0));
                           // Hint becomes the widget's tooltip. ShowHint below always reads True
                           // and ignores assignments.
                           ctl.Widget().setToolTip(ToQ(ctl.hint));
                       }))
        .property("ShowHint: Boolean", Bind(lib, [](Call& c, Library&) { c.result_boolean(true); }),
                  Bind(lib, [](Call&, Library&) {}))
        .property("Parent: TWinControl",
                  Bind(lib,
                       [](Call& c, Library& l) {
                           // Parent reads nil when the widget has no parent, or when its parent
                           // widget is not one that ControlOf maps to a control.
                           Control* p = l.ControlOf(Ctl(c).Widget().parentWidget());
                           c.result_object(p ? p->self : nullptr);
                       }),
                  Bind(lib,
                       [](Call& c, Library& l) {
                           Control& ctl = Ctl(c);
                           QWidget& w = ctl.Widget();
                           Control* parent = CtlArg(c, 0);
                           // Forms cannot be placed inside another control, and only forms, panels
                           // and group boxes accept children. Anything else raises an error naming
                           // the intended parent.
                           if (ctl.kind == Kind::Form) {
                               throw ScriptError(ErrorType::erException,
                                                 "A form cannot be put on another control");
                           }
                           if (parent && parent->kind != Kind::Form &&
                               parent->kind != Kind::Panel && parent->kind != Kind::GroupBox) {
                               throw ScriptError(ErrorType::erException,
                                                 "Control '" + parent->name +
                                                     "' has no parent window");
                           }
                           // The geometry is carried across the reparenting, so Left and Top stay
                           // as the script gave them, now relative to the new parent.
                           const QRect g = w.geometry();
                           w.setParent(parent ? &parent->Widget() : nullptr);
                           w.setGeometry(g);
                           if (parent) {
                               // Reparenting hides a widget in Qt, so the script's stored
                               // visibility is restored. The new baseline and re-arrange then
                               // place the control among its siblings. With a nil parent the
                               // widget is simply detached.
                               w.setVisible(ctl.visible);
                               Remember(ctl);
                               l.Arrange(&parent->Widget());
                           }
                       }))
        .method("procedure Show;", Bind(lib,
                                        [](Call& c, Library& l) {
                                            // Show records the wish and shows forms through the
                                            // library. A parentless non-form only records it, so
                                            // it appears when given a parent.
                                            Control& ctl = Ctl(c);
                                            ctl.visible = true;
                                            if (ctl.kind == Kind::Form) {
                                                l.Show(ctl);
                                            } else if (ctl.Widget().parentWidget()) {
                                                ctl.Widget().show();
                                            }
                                        }))
        .method("procedure Hide;", Bind(lib,
                                        [](Call& c, Library&) {
                                            // Hide hides the widget whether or not it has a
                                            // parent.
                                            Ctl(c).visible = false;
                                            Ctl(c).Widget().hide();
                                        }))
        .method("procedure BringToFront;",
                Bind(lib, [](Call& c, Library&) { Ctl(c).Widget().raise(); }))
        .method("procedure SendToBack;",
                Bind(lib, [](Call& c, Library&) { Ctl(c).Widget().lower(); }))
        .method("procedure Refresh;",
                Bind(lib, [](Call& c, Library&) { Ctl(c).Widget().update(); }))
        .method("procedure Repaint;",
                Bind(lib, [](Call& c, Library&) { Ctl(c).Widget().repaint(); }))
        .method("procedure Invalidate;",
                Bind(lib, [](Call& c, Library&) { Ctl(c).Widget().update(); }))
        .method("procedure Update;",
                Bind(lib, [](Call& c, Library&) { Ctl(c).Widget().update(); }));

    e.add_class("TWinControl", "TControl")
        .property("Handle: Integer",
                  Bind(lib,
                       [](Call& c, Library&) {
                           // Asking Qt for winId gives the widget a native window if it had none,
                           // so reading Handle changes the widget.
                           c.result_integer(static_cast<std::int64_t>(Ctl(c).Widget().winId()));
                       }))
        .property("TabStop: Boolean",
                  Bind(lib,
                       [](Call& c, Library&) {
                           // TabStop is true when the focus policy includes tabbing. Setting it to
                           // False leaves click focus, so the control can still be focused with
                           // the mouse.
                           c.result_boolean(Ctl(c).Widget().focusPolicy() & Qt::TabFocus);
                       }),
                  Bind(lib,
                       [](Call& c, Library&) {
                           Ctl(c).Widget().setFocusPolicy(c.boolean(0) ? Qt::StrongFocus
                                                                       : Qt::ClickFocus);
                       }))
        .method("procedure SetFocus;",
                Bind(lib, [](Call& c, Library&) { Ctl(c).Widget().setFocus(); }))
        .method("function Focused: Boolean;",
                Bind(lib, [](Call& c, Library&) { c.result_boolean(Ctl(c).Widget().hasFocus()); }))
        .method("function CanFocus: Boolean;", Bind(lib, [](Call& c, Library&) {
                    QWidget& w = Ctl(c).Widget();
                    // CanFocus needs an enabled widget whose focus policy accepts focus at all.
                    c.result_boolean(w.isEnabled() && w.focusPolicy() != Qt::NoFocus);
                }));
    e.add_class("TGraphicControl", "TControl");
    e.add_class("TCustomControl", "TWinControl");
}

void RegisterForm(pascal::Engine& e, const std::shared_ptr<Library>& lib) {
    e.add_class("TScrollingWinControl", "TWinControl");
    // The builder is kept so the shared Caption, font, colour and event helpers can add their
    // members to TCustomForm below.
    auto form =
        e.add_class("TCustomForm", "TScrollingWinControl")
            .method("constructor CreateNew(AOwner: TComponent; Dummy: Integer);", Constructor(lib))
            .method("function ShowModal: Integer;",
                    Bind(lib, [](Call& c, Library& l) { c.result_integer(l.ShowModal(Ctl(c))); }))
            .method("procedure Close;", Bind(lib, [](Call& c, Library& l) { l.Close(Ctl(c)); }))
            .method("function CloseQuery: Boolean;",
                    Bind(lib,
                         [](Call& c, Library& l) {
                             // The result is set before RethrowPending. An error raised by
                             // OnCloseQuery, which the library keeps instead of throwing through
                             // Qt, therefore surfaces at this call and replaces the result.
                             c.result_boolean(l.CloseQuery(Ctl(c)));
                             l.RethrowPending();
                         }))
            .method("procedure Release;", Bind(lib,
                                               [](Call& c, Library&) {
                                                   // Release only hides the form; the script object and
                                                   // its widget remain.
                                                   Control& ctl = Ctl(c);
                                                   ctl.visible = false;
                                                   ctl.Widget().hide();
                                               }))
            .property("ModalResult: Integer",
                      Bind(lib, [](Call& c, Library&) { c.result_integer(Ctl(c).modal_result); }),
                      Bind(lib,
                           [](Call& c, Library& l) {
                               // Unlike a button's ModalResult, which is only stored, a form's
                               // ModalResult tells the library, so a form shown modally can finish
                               // with this answer.
                               Control& ctl = Ctl(c);
                               ctl.modal_result = static_cast<int>(c.integer(0));
                               l.ModalResultSet(ctl);
                           }))
            .property("Position: TPosition",
                      Bind(lib, [](Call& c, Library&) { c.result_integer(Ctl(c).position); }),
                      Bind(lib, [](Call& c,
                                   Library&) { Ctl(c).position = static_cast<int>(c.integer(0)); }))
            .property("BorderStyle: TFormBorderStyle",
                      Bind(lib,
                           [](Call& c, Library&) {
                               // The border style is kept as a dynamic property on the widget.
                               // Until it is set, the property is unset and reads as 0.
                               c.result_integer(Ctl(c).Widget().property("dlnBorder").toInt());
                           }),
                      Bind(lib,
                           [](Call& c, Library&) {
                               QWidget& w = Ctl(c).Widget();
                               const int style = static_cast<int>(c.integer(0));
                               w.setProperty("dlnBorder", style);
                               // bsSingle and bsDialog keep the size the script gave.
                               if (style == 1 || style == 3) {
                                   // bsSingle and bsDialog freeze the current size as both minimum
                                   // and maximum. Qt then holds later resizes to that size, so
                                   // scripts should set Width and Height before such a
                                   // BorderStyle. Every other style lifts the limits again.
                                   w.setFixedSize(w.size());
                               } else {
                                   w.setMinimumSize(0, 0);
                                   w.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
                               }
                           }))
            .property("BorderIcons: TBorderIcons",
                      Bind(lib, [](Call& c, Library&) { c.result_integer(1); }),
                      Bind(lib,
                           [](Call& c, Library&) {
                               QWidget& w = Ctl(c).Widget();
                               // Only biSystemMenu is honoured: its bit turns both the close
                               // button and the system menu on or off together. The other icons
                               // are ignored.
                               const bool menu = c.set(0) & 1;
                               w.setWindowFlag(Qt::WindowCloseButtonHint, menu);
                               w.setWindowFlag(Qt::WindowSystemMenuHint, menu);
                           }))
            .property("ActiveControl: TWinControl",
                      Bind(lib,
                           [](Call& c, Library& l) {
                               // ActiveControl reads the form's focus widget and reports the
                               // control it belongs to, or nil. Setting it focuses the given
                               // control; nil is ignored.
                               Control* f = l.ControlOf(Ctl(c).Widget().focusWidget());
                               c.result_object(f ? f->self : nullptr);
                           }),
                      Bind(lib, [](Call& c, Library&) {
                          if (Control* f = CtlArg(c, 0)) {
                              f->Widget().setFocus();
                          }
                      }));
    Caption(form, lib, "Caption: string");
    FontAndColor(form, lib);
    Event(form, lib, "OnClick: TNotifyEvent", &Control::on_click);
    Event(form, lib, "OnDblClick: TNotifyEvent", &Control::on_dbl_click);
    Event(form, lib, "OnShow: TNotifyEvent", &Control::on_show);
    Event(form, lib, "OnHide: TNotifyEvent", &Control::on_hide);
    Event(form, lib, "OnClose: TCloseEvent", &Control::on_close);
    Event(form, lib, "OnCloseQuery: TCloseQueryEvent", &Control::on_close_query);
    // Only TForm gets a factory, so each form the script creates is a Control of kind Form. Its
    // widget is made by the constructor.
    e.add_class("TForm", "TCustomForm").factory([lib] {
        return std::make_unique<Control>(lib.get(), Kind::Form);
    });
}

void RegisterStandardControls(pascal::Engine& e, const std::shared_ptr<Library>& lib) {
    // Each class gets a factory for its own kind. The factory holds the shared Library and makes
    // only the native Control; the widget comes from the constructor.
    auto factory = [&lib](Kind k) {
        return [lib, k] { return std::unique_ptr<pascal::HostObject>(new Control(lib.get(), k)); };
    };

    auto label =
        e.add_class("TCustomLabel", "TGraphicControl")
            .property("AutoSize: Boolean", AutoSizeGetter(lib), AutoSizeSetter(lib))
            .property("WordWrap: Boolean",
                      Bind(lib, [](Call& c, Library&) { c.result_boolean(Ctl(c).word_wrap); }),
                      Bind(lib,
                           [](Call& c, Library&) {
                               Control& ctl = Ctl(c);
                               ctl.word_wrap = c.boolean(0);
                               // The label's own wrap mode follows the flag. The label is then
                               // refitted, because a wrapped label's height depends on its width.
                               if (auto* l = As<QLabel>(ctl)) {
                                   l->setWordWrap(ctl.word_wrap);
                               }
                               AutoSizeLabel(ctl);
                           }))
            .property(
                "Alignment: TAlignment",
                Bind(lib,
                     [](Call& c, Library&) {
                         auto* l = As<QLabel>(Ctl(c));
                         const auto a = l ? l->alignment() : Qt::AlignLeft;
                         // Reports TAlignment ordinals: right is 1, horizontal centre 2, and
                         // anything else 0 (left).
                         c.result_integer(a & Qt::AlignRight ? 1 : a & Qt::AlignHCenter ? 2 : 0);
                     }),
                Bind(lib,
                     [](Call& c, Library&) {
                         static constexpr Qt::AlignmentFlag kAlign[] = {
                             Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
                         if (auto* l = As<QLabel>(Ctl(c));
                             l && c.integer(0) >= 0 && c.integer(0) < 3) {
                             // The table is in TAlignment order. The label keeps its text at the
                             // top, and out-of-range values are ignored.
                             l->setAlignment(kAlign[c.integer(0)] | Qt::AlignTop);
                         }
                     }))
            .property("Transparent: Boolean",
                      Bind(lib,
                           [](Call& c, Library&) {
                               // Transparent is the inverse of background filling, which SetColor
                               // also sets. The two properties therefore override each other, and
                               // the last one assigned wins.
                               c.result_boolean(!Ctl(c).Widget().autoFillBackground());
                           }),
                      Bind(lib, [](Call& c, Library&) {
                          Ctl(c).Widget().setAutoFillBackground(!c.boolean(0));
                      }));
    Caption(label, lib, "Caption: string");
    FontAndColor(label, lib);
    Event(label, lib, "OnClick: TNotifyEvent", &Control::on_click);
    Event(label, lib, "OnDblClick: TNotifyEvent", &Control::on_dbl_click);
    e.add_class("TLabel", "TCustomLabel").factory(factory(Kind::Label));

    auto edit =
        e.add_class("TCustomEdit", "TWinControl")
            .property("ReadOnly: Boolean",
                      Bind(lib,
                           [](Call& c, Library&) {
                               QWidget& w = Ctl(c).Widget();
                               auto* e1 = qobject_cast<QLineEdit*>(&w);
                               auto* m = qobject_cast<QPlainTextEdit*>(&w);
                               // ReadOnly works for line edits and memos; any other widget reads
                               // False and ignores assignments.
                               c.result_boolean(e1 ? e1->isReadOnly() : m && m->isReadOnly());
                           }),
                      Bind(lib,
                           [](Call& c, Library&) {
                               QWidget& w = Ctl(c).Widget();
                               if (auto* e1 = qobject_cast<QLineEdit*>(&w)) {
                                   e1->setReadOnly(c.boolean(0));
                               } else if (auto* m = qobject_cast<QPlainTextEdit*>(&w)) {
                                   m->setReadOnly(c.boolean(0));
                               }
                           }))
            .property(
                "MaxLength: Integer",
                Bind(lib,
                     [](Call& c, Library&) {
                         auto* e1 = As<QLineEdit>(Ctl(c));
                         // 32767, QLineEdit's default limit, is reported as 0, meaning no limit.
                         // Assigning 0, a negative value or anything from 32767 up restores that
                         // default. For example, MaxLength := 10 limits input to 10 characters.
                         c.result_integer(e1 && e1->maxLength() != 32767 ? e1->maxLength() : 0);
                     }),
                Bind(lib,
                     [](Call& c, Library&) {
                         if (auto* e1 = As<QLineEdit>(Ctl(c))) {
                             const std::int64_t n = c.integer(0);
                             e1->setMaxLength(n > 0 && n < 32767 ? static_cast<int>(n) : 32767);
                         }
                     }))
            .property("PasswordChar: Char",
                      Bind(lib,
                           [](Call& c, Library&) {
                               auto* e1 = As<QLineEdit>(Ctl(c));
                               // Only masking is kept, not the character. Any non-zero
                               // PasswordChar hides the input, and it reads back as '*' whatever
                               // was assigned.
                               c.result_integer(e1 && e1->echoMode() == QLineEdit::Password ? '*'
                                                                                            : 0);
                           }),
                      Bind(lib,
                           [](Call& c, Library&) {
                               if (auto* e1 = As<QLineEdit>(Ctl(c))) {
                                   e1->setEchoMode(c.integer(0) ? QLineEdit::Password
                                                                : QLineEdit::Normal);
                               }
                           }))
            .method("procedure Clear;",
                    Bind(lib, [](Call& c, Library& l) { SetCaption(l, Ctl(c), ""); }))
            .method("procedure SelectAll;", Bind(lib, [](Call& c, Library&) {
                        if (auto* e1 = As<QLineEdit>(Ctl(c))) {
                            e1->selectAll();
                        } else if (auto* m = As<QPlainTextEdit>(Ctl(c))) {
                            m->selectAll();
                        }
                    }));
    Caption(edit, lib, "Text: string");
    FontAndColor(edit, lib);
    Event(edit, lib, "OnChange: TNotifyEvent", &Control::on_change);
    Event(edit, lib, "OnClick: TNotifyEvent", &Control::on_click);
    e.add_class("TEdit", "TCustomEdit").factory(factory(Kind::Edit));

    auto memo =
        e.add_class("TCustomMemo", "TCustomEdit")
            .property("WordWrap: Boolean",
                      Bind(lib, [](Call& c, Library&) { c.result_boolean(Ctl(c).word_wrap); }),
                      Bind(lib,
                           [](Call& c, Library&) {
                               Control& ctl = Ctl(c);
                               ctl.word_wrap = c.boolean(0);
                               if (auto* m = As<QPlainTextEdit>(ctl)) {
                                   // With word wrap, a memo wraps at the widget's width; without
                                   // it, lines scroll sideways.
                                   m->setLineWrapMode(ctl.word_wrap ? QPlainTextEdit::WidgetWidth
                                                                    : QPlainTextEdit::NoWrap);
                               }
                           }))
            .property("ScrollBars: TScrollStyle",
                      Bind(lib,
                           [](Call& c, Library&) {
                               auto* m = As<QPlainTextEdit>(Ctl(c));
                               const bool h =
                                   m && m->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
                               const bool v =
                                   m && m->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
                               // Scroll bars as TScrollStyle bits: 1 for horizontal and 2 for
                               // vertical, so ssBoth reads 3. Any policy other than always-off
                               // counts as present. Setting a bit gives an as-needed bar, not a
                               // permanent one.
                               c.result_integer((h ? 1 : 0) | (v ? 2 : 0));
                           }),
                      Bind(lib, [](Call& c, Library&) {
                          if (auto* m = As<QPlainTextEdit>(Ctl(c))) {
                              const std::int64_t s = c.integer(0);
                              m->setHorizontalScrollBarPolicy(s & 1 ? Qt::ScrollBarAsNeeded
                                                                    : Qt::ScrollBarAlwaysOff);
                              m->setVerticalScrollBarPolicy(s & 2 ? Qt::ScrollBarAsNeeded
                                                                  : Qt::ScrollBarAlwaysOff);
                          }
                      }));
    // A memo's Lines uses the same list machinery as Items, and typed text flows back into it.
    Items(memo, lib, "Lines: TStrings");
    e.add_class("TMemo", "TCustomMemo").factory(factory(Kind::Memo));

    // Caption, Font, Color and OnClick are shared by buttons, check boxes and radio buttons
    // through this class.
    auto button_control = e.add_class("TButtonControl", "TWinControl");
    Caption(button_control, lib, "Caption: string");
    FontAndColor(button_control, lib);
    Event(button_control, lib, "OnClick: TNotifyEvent", &Control::on_click);

    auto button =
        e.add_class("TButton", "TButtonControl")
            .factory(factory(Kind::Button))
            .property(
                "ModalResult: Integer",
                Bind(lib, [](Call& c, Library&) { c.result_integer(Ctl(c).modal_result); }),
                Bind(lib, [](Call& c,
                             Library&) { Ctl(c).modal_result = static_cast<int>(c.integer(0)); }))
            .property("Default: Boolean",
                      Bind(lib, [](Call& c, Library&) { c.result_boolean(Ctl(c).is_default); }),
                      Bind(lib,
                           [](Call& c, Library&) {
                               Control& ctl = Ctl(c);
                               ctl.is_default = c.boolean(0);
                               if (auto* b = As<QPushButton>(ctl)) {
                                   b->setDefault(ctl.is_default);
                               }
                           }))
            .property("Cancel: Boolean",
                      Bind(lib, [](Call& c, Library&) { c.result_boolean(Ctl(c).is_cancel); }),
                      Bind(lib, [](Call& c, Library&) { Ctl(c).is_cancel = c.boolean(0); }))
            .method("procedure Click;", Bind(lib, [](Call& c, Library&) {
                        // QAbstractButton::click acts like a user's click, emitting the button's
                        // signals.
                        if (auto* b = As<QAbstractButton>(Ctl(c))) {
                            b->click();
                        }
                    }));
    (void)button;

    e.add_class("TBitBtn", "TButton")
        .factory(factory(Kind::BitBtn))
        .property("Kind: TBitBtnKind",
                  Bind(lib, [](Call& c, Library&) { c.result_integer(Ctl(c).bitbtn_kind); }),
                  Bind(lib, [](Call& c, Library&) {
                      Control& ctl = Ctl(c);
                      const std::int64_t k = c.integer(0);
                      // Kinds outside 0 to 10 are ignored. bkCustom only records the kind and
                      // leaves the caption, icon and modal result as they are.
                      if (k < 0 || k > 10) {
                          return;
                      }
                      ctl.bitbtn_kind = static_cast<int>(k);
                      auto* b = As<QPushButton>(ctl);
                      if (!b || k == 0) {
                          return;
                      }
                      // bkOK .. bkAll: caption, modal result and picture of each kind.
                      struct KindInfo {
                          int text;
                          int result;
                          QStyle::StandardPixmap icon;
                      };
                      static const KindInfo kKinds[] = {
                          {120, mrOk, QStyle::SP_DialogOkButton},
                          {121, mrCancel, QStyle::SP_DialogCancelButton},
                          {122, mrNone, QStyle::SP_DialogHelpButton},
                          {123, 6, QStyle::SP_DialogYesButton},
                          {124, 7, QStyle::SP_DialogNoButton},
                          {125, mrNone, QStyle::SP_DialogCloseButton},
                          {126, 3, QStyle::SP_DialogAbortButton},
                          {127, 4, QStyle::SP_DialogRetryButton},
                          {128, 5, QStyle::SP_DialogIgnoreButton},
                          {129, 8, QStyle::SP_DialogYesToAllButton},
                      };
                      // The table starts at bkOK, hence k - 1. text holds a message number, and
                      // texts lists those ten strings in order, so info.text - 120 indexes it. For
                      // example, bkNo (4) takes kKinds[3], whose text 123 selects texts[3], with
                      // modal result 7, the mrNo constant registered above.
                      const KindInfo& info = kKinds[k - 1];
                      const std::string texts[] = {GetMessageString(120), GetMessageString(121),
                                                   GetMessageString(122), GetMessageString(123),
                                                   GetMessageString(124), GetMessageString(125),
                                                   GetMessageString(126), GetMessageString(127),
                                                   GetMessageString(128), GetMessageString(129)};
                      b->setText(ToQ(texts[info.text - 120]));
                      b->setIcon(b->style()->standardIcon(info.icon));
                      b->setIconSize(QSize(14, 14)); // room for the text on a 75-pixel button
                      // The kind overwrites any ModalResult set earlier. bkOK also becomes the
                      // default button, and bkCancel the cancel button.
                      ctl.modal_result = info.result;
                      if (k == 1) {
                          ctl.is_default = true;
                          b->setDefault(true);
                      }
                      if (k == 2) {
                          ctl.is_cancel = true;
                      }
                      if (k == 6) {
                          // bkClose closes its form.
                          ctl.modal_result = mrCancel;
                      }
                  }));

    auto check_state = [&](pascal::ClassBuilder b) {
        // Checked works on any Qt button and is added to check boxes and radio buttons alike.
        b.property("Checked: Boolean",
                   Bind(lib,
                        [](Call& c, Library&) {
                            auto* b1 = As<QAbstractButton>(Ctl(c));
                            c.result_boolean(b1 && b1->isChecked());
                        }),
                   Bind(lib, [](Call& c, Library&) {
                       if (auto* b1 = As<QAbstractButton>(Ctl(c))) {
                           b1->setChecked(c.boolean(0));
                       }
                   }));
    };
    auto checkbox =
        e.add_class("TCustomCheckBox", "TButtonControl")
            .property(
                "State: TCheckBoxState",
                Bind(lib,
                     [](Call& c, Library&) {
                         auto* b1 = As<QCheckBox>(Ctl(c));
                         const Qt::CheckState s = b1 ? b1->checkState() : Qt::Unchecked;
                         // Qt's check states are mapped to TCheckBoxState ordinals: unchecked 0,
                         // checked 1, partially checked 2.
                         c.result_integer(s == Qt::Checked ? 1 : s == Qt::PartiallyChecked ? 2 : 0);
                     }),
                Bind(lib,
                     [](Call& c, Library&) {
                         static constexpr Qt::CheckState kStates[] = {Qt::Unchecked, Qt::Checked,
                                                                      Qt::PartiallyChecked};
                         if (auto* b1 = As<QCheckBox>(Ctl(c));
                             b1 && c.integer(0) >= 0 && c.integer(0) < 3) {
                             // Setting cbGrayed also turns on AllowGrayed, so the box accepts a
                             // third state. Values outside 0 to 2 are ignored.
                             if (c.integer(0) == 2) {
                                 b1->setTristate(true);
                             }
                             b1->setCheckState(kStates[c.integer(0)]);
                         }
                     }))
            .property("AllowGrayed: Boolean",
                      Bind(lib,
                           [](Call& c, Library&) {
                               auto* b1 = As<QCheckBox>(Ctl(c));
                               c.result_boolean(b1 && b1->isTristate());
                           }),
                      Bind(lib, [](Call& c, Library&) {
                          if (auto* b1 = As<QCheckBox>(Ctl(c))) {
                              b1->setTristate(c.boolean(0));
                          }
                      }));
    check_state(checkbox);
    e.add_class("TCheckBox", "TCustomCheckBox").factory(factory(Kind::CheckBox));
    check_state(e.add_class("TRadioButton", "TButtonControl").factory(factory(Kind::RadioButton)));

    // Members shared by combo and list boxes: Items, Font, Color, ItemIndex, and a Clear that
    // empties the control's own list and syncs the widget.
    auto list_common = [&](pascal::ClassBuilder b) {
        Items(b, lib, "Items: TStrings");
        FontAndColor(b, lib);
        b.property(
             "ItemIndex: Integer",
             Bind(lib, [](Call& c, Library& l) { c.result_integer(CurrentIndex(l, Ctl(c))); }),
             Bind(lib, [](Call& c, Library& l) { SetCurrentIndex(l, Ctl(c), c.integer(0)); }))
            .method("procedure Clear;", Bind(lib, [](Call& c, Library& l) {
                        Control& ctl = Ctl(c);
                        pascal::set_string_list_lines(ItemsOf(c, l, ctl).native(), {});
                        l.SyncItems(ctl);
                    }));
    };
    auto combo =
        e.add_class("TCustomComboBox", "TWinControl")
            .property("Style: TComboBoxStyle",
                      Bind(lib, [](Call& c, Library&) { c.result_integer(Ctl(c).combo_style); }),
                      Bind(lib,
                           [](Call& c, Library&) {
                               Control& ctl = Ctl(c);
                               // csDropDown and csSimple give an editable combo box, and the other
                               // styles a list-only one. quiet keeps any signal this change
                               // triggers from running script events.
                               ctl.combo_style = static_cast<int>(c.integer(0));
                               if (auto* cb = As<QComboBox>(ctl)) {
                                   ctl.quiet = true;
                                   cb->setEditable(ctl.combo_style < 2);
                                   ctl.quiet = false;
                               }
                           }))
            .property("DropDownCount: Integer",
                      Bind(lib,
                           [](Call& c, Library&) {
                               auto* cb = As<QComboBox>(Ctl(c));
                               c.result_integer(cb ? cb->maxVisibleItems() : 0);
                           }),
                      Bind(lib, [](Call& c, Library&) {
                          // DropDownCount is capped at 100 rows. Zero and negative counts are
                          // ignored.
                          if (auto* cb = As<QComboBox>(Ctl(c)); cb && c.integer(0) > 0) {
                              cb->setMaxVisibleItems(
                                  static_cast<int>(std::min<std::int64_t>(c.integer(0), 100)));
                          }
                      }));
    list_common(combo);
    combo.property("Text: string",
                   Bind(lib,
                        [](Call& c, Library& l) {
                            // Syncing first makes the current text reflect the script's latest
                            // Items, not rows left over from an earlier sync.
                            l.SyncItems(Ctl(c));
                            c.result_string(CaptionOf(Ctl(c)));
                        }),
                   Bind(lib, [](Call& c, Library& l) { SetCaption(l, Ctl(c), c.string(0)); }));
    Event(combo, lib, "OnChange: TNotifyEvent", &Control::on_change);
    Event(combo, lib, "OnClick: TNotifyEvent", &Control::on_click);
    e.add_class("TComboBox", "TCustomComboBox").factory(factory(Kind::ComboBox));

    auto list =
        e.add_class("TCustomListBox", "TWinControl")
            .property("MultiSelect: Boolean",
                      Bind(lib,
                           [](Call& c, Library&) {
                               auto* lb = As<QListWidget>(Ctl(c));
                               c.result_boolean(lb && lb->selectionMode() ==
                                                          QAbstractItemView::ExtendedSelection);
                           }),
                      Bind(lib,
                           [](Call& c, Library&) {
                               if (auto* lb = As<QListWidget>(Ctl(c))) {
                                   lb->setSelectionMode(c.boolean(0)
                                                            ? QAbstractItemView::ExtendedSelection
                                                            : QAbstractItemView::SingleSelection);
                               }
                           }))
            .property("Selected[Index: Integer]: Boolean",
                      Bind(lib,
                           [](Call& c, Library& l) {
                               // For the indexed Selected property, argument 0 is the index and,
                               // in the setter, argument 1 the value. A row missing after the sync
                               // raises an out-of-bounds error; for example, with two items,
                               // Selected[2] fails.
                               Control& ctl = Ctl(c);
                               l.SyncItems(ctl);
                               auto* lb = As<QListWidget>(ctl);
                               QListWidgetItem* it =
                                   lb ? lb->item(static_cast<int>(c.integer(0))) : nullptr;
                               if (!it) {
                                   throw ScriptError(ErrorType::erException,
                                                     "List index out of bounds (" +
                                                         std::to_string(c.integer(0)) + ")");
                               }
                               c.result_boolean(it->isSelected());
                           }),
                      Bind(lib,
                           [](Call& c, Library& l) {
                               Control& ctl = Ctl(c);
                               l.SyncItems(ctl);
                               auto* lb = As<QListWidget>(ctl);
                               QListWidgetItem* it =
                                   lb ? lb->item(static_cast<int>(c.integer(0))) : nullptr;
                               if (!it) {
                                   throw ScriptError(ErrorType::erException,
                                                     "List index out of bounds (" +
                                                         std::to_string(c.integer(0)) + ")");
                               }
                               // Selecting a row through the script runs no script event.
                               ctl.quiet = true;
                               it->setSelected(c.boolean(1));
                               ctl.quiet = false;
                           }))
            .property("SelCount: Integer", Bind(lib, [](Call& c, Library& l) {
                          Control& ctl = Ctl(c);
                          l.SyncItems(ctl);
                          auto* lb = As<QListWidget>(ctl);
                          // SelCount counts the selected rows after a sync; any widget that is not
                          // a list box reports 0.
                          c.result_integer(lb ? lb->selectedItems().size() : 0);
                      }));
    list_common(list);
    Event(list, lib, "OnClick: TNotifyEvent", &Control::on_click);
    Event(list, lib, "OnDblClick: TNotifyEvent", &Control::on_dbl_click);
    e.add_class("TListBox", "TCustomListBox").factory(factory(Kind::ListBox));

    auto group = e.add_class("TCustomGroupBox", "TCustomControl");
    Caption(group, lib, "Caption: string");
    FontAndColor(group, lib);
    Event(group, lib, "OnClick: TNotifyEvent", &Control::on_click);
    e.add_class("TGroupBox", "TCustomGroupBox").factory(factory(Kind::GroupBox));

    // A group of radio buttons made from its Items; ItemIndex is the checked one.
    auto radio = e.add_class("TCustomRadioGroup", "TCustomGroupBox");
    // A radio group's buttons come from its Items, and ItemIndex counts the checked button through
    // the shared index helpers.
    Items(radio, lib, "Items: TStrings");
    radio
        .property("ItemIndex: Integer",
                  Bind(lib, [](Call& c, Library& l) { c.result_integer(CurrentIndex(l, Ctl(c))); }),
                  Bind(lib, [](Call& c, Library& l) { SetCurrentIndex(l, Ctl(c), c.integer(0)); }))
        .property("Columns: Integer",
                  Bind(lib, [](Call& c, Library&) { c.result_integer(Ctl(c).columns); }),
                  Bind(lib, [](Call& c, Library& l) {
                      Control& ctl = Ctl(c);
                      // Column counts outside 1 to 16 raise an error. A valid count re-lays the
                      // buttons at once.
                      if (c.integer(0) < 1 || c.integer(0) > 16) {
                          throw ScriptError(ErrorType::erException, "Columns must be from 1 to 16");
                      }
                      ctl.columns = static_cast<int>(c.integer(0));
                      l.ArrangeRadioGroup(ctl);
                  }));
    e.add_class("TRadioGroup", "TCustomRadioGroup").factory(factory(Kind::RadioGroup));
}

void RegisterExtraControls(pascal::Engine& e, const std::shared_ptr<Library>& lib) {
    auto factory = [&lib](Kind k) {
        return [lib, k] { return std::unique_ptr<pascal::HostObject>(new Control(lib.get(), k)); };
    };
    // Builds the BevelOuter or BevelInner pair. The inner bevel always reads bvNone and ignores
    // assignments. The outer bevel maps the panel's frame to TBevelCut: no frame 0, sunken 1 and
    // any other frame 2.
    auto bevel = [&lib](bool inner) {
        return std::make_pair(Bind(lib,
                                   [inner](Call& c, Library&) {
                                       auto* f = As<QFrame>(Ctl(c));
                                       const int shadow = f ? f->frameShadow() : QFrame::Plain;
                                       c.result_integer(inner ? 0
                                                        : f && f->frameShape() == QFrame::NoFrame
                                                            ? 0
                                                        : shadow == QFrame::Sunken ? 1
                                                                                   : 2);
                                   }),
                              Bind(lib, [inner](Call& c, Library&) {
                                  auto* f = As<QFrame>(Ctl(c));
                                  if (!f || inner) {
                                      return;
                                  }
                                  // bvLowered gives a sunken frame and bvRaised a raised one.
                                  // Anything else, bvSpace included, removes the frame, so
                                  // BevelOuter := bvSpace reads back as bvNone.
                                  switch (c.integer(0)) {
                                  case 1:
                                      f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                                      break;
                                  case 2:
                                      f->setFrameStyle(QFrame::Panel | QFrame::Raised);
                                      break;
                                  default:
                                      f->setFrameStyle(QFrame::NoFrame);
                                      break;
                                  }
                              }));
    };
    auto outer = bevel(false);
    auto inner = bevel(true);
    auto panel =
        e.add_class("TCustomPanel", "TCustomControl")
            .property("BevelOuter: TBevelCut", outer.first, outer.second)
            .property("BevelInner: TBevelCut", inner.first, inner.second)
            .property(
                "Alignment: TAlignment",
                Bind(lib,
                     [](Call& c, Library&) {
                         Control& ctl = Ctl(c);
                         // The panel's alignment lives on its caption label. Left reads as 0,
                         // right as 1 and anything else as 2, which is also what is reported when
                         // there is no caption label.
                         const auto a =
                             ctl.caption_label ? ctl.caption_label->alignment() : Qt::AlignCenter;
                         c.result_integer(a & Qt::AlignLeft ? 0 : a & Qt::AlignRight ? 1 : 2);
                     }),
                Bind(lib, [](Call& c, Library&) {
                    static constexpr Qt::AlignmentFlag kAlign[] = {Qt::AlignLeft, Qt::AlignRight,
                                                                   Qt::AlignHCenter};
                    Control& ctl = Ctl(c);
                    if (ctl.caption_label && c.integer(0) >= 0 && c.integer(0) < 3) {
                        // The caption always stays vertically centred; values outside 0 to 2 are
                        // ignored.
                        ctl.caption_label->setAlignment(kAlign[c.integer(0)] | Qt::AlignVCenter);
                    }
                }));
    Caption(panel, lib, "Caption: string");
    FontAndColor(panel, lib);
    Event(panel, lib, "OnClick: TNotifyEvent", &Control::on_click);
    e.add_class("TPanel", "TCustomPanel").factory(factory(Kind::Panel));

    auto image =
        e.add_class("TImage", "TGraphicControl")
            .factory(factory(Kind::Image))
            .property("Picture: TPicture",
                      Bind(lib,
                           [](Call& c, Library& l) {
                               Control& ctl = Ctl(c);
                               // The image's TPicture is created on first use with this image as
                               // its owner. LoadFromFile through it then shows the picture and
                               // refits the image.
                               if (!ctl.picture_object.get()) {
                                   ctl.picture_object = c.new_object(l.picture_class);
                                   static_cast<PictureState*>(ctl.picture_object.native())->owner =
                                       &ctl;
                               }
                               c.result_object(ctl.picture_object.get());
                           }))
            .property("AutoSize: Boolean", AutoSizeGetter(lib), AutoSizeSetter(lib))
            .property("Stretch: Boolean",
                      Bind(lib, [](Call& c, Library&) { c.result_boolean(Ctl(c).stretch); }),
                      Bind(lib,
                           [](Call& c, Library&) {
                               Control& ctl = Ctl(c);
                               ctl.stretch = c.boolean(0);
                               if (auto* l = As<QLabel>(ctl)) {
                                   // Stretch scales the picture to the image's size; Center
                                   // toggles between centred and top-left placement.
                                   l->setScaledContents(ctl.stretch);
                               }
                           }))
            .property("Center: Boolean",
                      Bind(lib, [](Call& c, Library&) { c.result_boolean(Ctl(c).center); }),
                      Bind(lib, [](Call& c, Library&) {
                          Control& ctl = Ctl(c);
                          ctl.center = c.boolean(0);
                          if (auto* l = As<QLabel>(ctl)) {
                              l->setAlignment(ctl.center ? Qt::AlignCenter
                                                         : Qt::AlignLeft | Qt::AlignTop);
                          }
                      }));
    Event(image, lib, "OnClick: TNotifyEvent", &Control::on_click);
    // TImage starts without auto-size, unlike a label.
    e.add_class("TBevel", "TGraphicControl").factory(factory(Kind::Bevel));

    // A timer control's QTimer is a child named "timer" of its hidden holder widget. Any other
    // control raises "Not a timer".
    auto timer_of = [](Call& c) {
        auto* t = Ctl(c).Widget().findChild<QTimer*>(QStringLiteral("timer"));
        if (!t) {
            throw ScriptError(ErrorType::erException, "Not a timer");
        }
        return t;
    };
    auto timer = e.add_class("TTimer", "TComponent");
    timer
        .property("Enabled: Boolean",
                  Bind(lib,
                       [timer_of](Call& c, Library&) {
                           // Enabled is stored as a dynamic property of the QTimer, separate from
                           // whether it runs, because an interval of 0 stops the timer while
                           // Enabled stays True. The property reads False until it is set.
                           c.result_boolean(timer_of(c)->property("enabled").toBool());
                       }),
                  Bind(lib,
                       [timer_of](Call& c, Library&) {
                           // A timer starts only when enabled with a positive interval. For
                           // example, Enabled := True with Interval 0 stores True but does not
                           // start; a later Interval := 500 starts it. Disabling always stops the
                           // timer.
                           QTimer* t = timer_of(c);
                           if (c.boolean(0) && t->interval() > 0) {
                               t->start();
                           } else if (!c.boolean(0)) {
                               t->stop();
                           }
                           t->setProperty("enabled", c.boolean(0));
                       }))
        .property(
            "Interval: Cardinal",
            Bind(lib, [timer_of](Call& c, Library&) { c.result_integer(timer_of(c)->interval()); }),
            Bind(lib, [timer_of](Call& c, Library&) {
                // An interval of 0 stops the timer, as the dialect's does.
                QTimer* t = timer_of(c);
                const bool enabled = t->property("enabled").value<bool>();
                // The interval is capped at the largest int. An enabled timer restarts with the
                // new interval, which resets its countdown.
                t->setInterval(static_cast<int>(std::min<std::int64_t>(c.integer(0), 0x7FFFFFFF)));
                if (t->interval() == 0) {
                    t->stop();
                } else if (enabled) {
                    t->start();
                }
            }));
    Event(timer, lib, "OnTimer: TNotifyEvent", &Control::on_timer);
    timer.factory(factory(Kind::Timer));
}

void RegisterApplication(pascal::Engine& e, const std::shared_ptr<Library>& lib) {
    // The TApplication counterpart of Ctl: Self must be the library's ApplicationState.
    auto app = [](Call& c) -> ApplicationState& {
        auto* a = dynamic_cast<ApplicationState*>(c.self());
        if (!a) {
            throw ScriptError(ErrorType::erNullPointerException, "Nil object");
        }
        return *a;
    };
    e.add_class("TApplication", "TComponent")
        .property(
            "Title: string",
            Bind(lib, [](Call& c, Library&) { c.result_string(ApplicationTitle()); }),
            Bind(lib, [](Call& c, Library&) { SetApplicationTitle(std::string(c.string(0))); }))
        .property("ExeName: string",
                  Bind(lib,
                       [](Call& c, Library&) {
                           // ExeName reads the /proc/self/exe link. On failure, the error-code
                           // overload yields an empty path, so the property reads an empty string.
                           std::error_code ec;
                           c.result_string(
                               std::filesystem::read_symlink("/proc/self/exe", ec).string());
                       }))
        .property("Terminated: Boolean",
                  Bind(lib, [app](Call& c, Library&) { c.result_boolean(app(c).terminated); }))
        .property("Handle: Integer", Bind(lib,
                                          [](Call& c, Library&) {
                                              c.result_integer(g_program_window
                                                                   ? static_cast<std::int64_t>(
                                                                         g_program_window->winId())
                                                                   : 0);
                                          }))
        .method("procedure ProcessMessages;", Bind(lib,
                                                   [](Call&, Library& l) {
                                                       // While pending Qt events are processed, script
                                                       // handlers may run through Dispatch. Anything they
                                                       // raise is kept and rethrown here, in the script's
                                                       // own call.
                                                       if (QCoreApplication::instance()) {
                                                           QCoreApplication::processEvents();
                                                       }
                                                       l.RethrowPending();
                                                   }))
        .method("procedure Terminate;",
                Bind(lib,
                     [app](Call& c, Library&) {
                         // Terminated is set first so the script can see it. A registered
                         // terminate handler takes precedence; otherwise quit is queued and only
                         // takes effect when the event loop next runs, so the script continues
                         // after Terminate.
                         app(c).terminated = true;
                         if (g_terminate) {
                             g_terminate();
                         } else if (QCoreApplication::instance()) {
                             QMetaObject::invokeMethod(QCoreApplication::instance(), "quit",
                                                       Qt::QueuedConnection);
                         }
                     }))
        .method("procedure BringToFront;", Bind(lib,
                                                [](Call&, Library&) {
                                                    if (g_program_window) {
                                                        g_program_window->raise();
                                                    }
                                                }))
        .method("function MessageBox(const Text, Caption: string; Flags: Word): Integer;",
                Bind(lib, [](Call& c, Library&) {
                    // The box's caption is the one given; the title stays.
                    const std::string saved = ApplicationTitle();
                    // The caption is shown by temporarily making it the application title, which
                    // is restored afterwards. Flags is split into its high and low four bits for
                    // ShowMessageBox.
                    SetApplicationTitle(std::string(c.string(1)));
                    const int flags = static_cast<int>(c.integer(2));
                    int answer =
                        ShowMessageBox(std::string(c.string(0)), flags & 0xF0, flags & 0x0F);
                    SetApplicationTitle(saved);
                    c.result_integer(answer);
                }));
}

} // namespace

void SetProgramWindow(QWidget* window) {
    // Only stores the window. It must be called before RegisterFormsLibrary for Self to wrap it;
    // later calls affect only Application.Handle and Application.BringToFront.
    g_program_window = window;
}

void SetTerminateHandler(std::function<void()> handler) {
    // Replaces how Application.Terminate ends the program; an empty handler brings back the queued
    // quit.
    g_terminate = std::move(handler);
}

void RegisterFormsLibrary(pascal::Engine& engine) {
    // One Library per engine, shared by every binding of that engine, which keep it alive. The
    // calls below register each parent class before its children; for example, TComponent in
    // RegisterControl derives from TPersistent in RegisterGraphics.
    auto lib = std::make_shared<Library>(&engine);
    RegisterTypes(engine);
    RegisterGraphics(engine, lib);
    RegisterControl(engine, lib);
    RegisterForm(engine, lib);
    RegisterStandardControls(engine, lib);
    RegisterExtraControls(engine, lib);
    RegisterApplication(engine, lib);
    // The TStringList class info is kept so ItemsOf can create each control's Items or Lines list.
    lib->string_list_class = engine.add_class("TStringList", "TStrings").info();

    // Application and Self for the runs of this engine: Self is the program's
    // window, as a form whose members reach that window.
    // The engine's bindings keep the library, and with it Self, alive.
    lib->program_window = std::make_unique<Control>(lib.get(), Kind::Form);
    if (g_program_window) {
        lib->program_window->Wrap(g_program_window);
    }
    // Application is the ApplicationState inside the Library, so it lives exactly as long as the
    // library does.
    engine.bind_object("Application", &lib->application);
    engine.bind_object("Self", lib->program_window.get());
}

} // namespace dln::scriptforms
