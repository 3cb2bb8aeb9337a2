#pragma once
// The native state behind the script objects of the forms library: one
// Control per form or control, holding its Qt widget and the script's event
// handlers, and the Library of one engine that dispatches those handlers and
// runs modal forms.

#include "pascal/engine.h"
#include "pascal/value.h"

#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QEventLoop;
class QLabel;
class QRadioButton;

namespace dln::scriptforms {

enum class Kind {
    Form,
    Label,
    Button,
    BitBtn,
    Edit,
    Memo,
    CheckBox,
    RadioButton,
    ComboBox,
    ListBox,
    Panel,
    GroupBox,
    RadioGroup,
    Image,
    Bevel,
    Timer, // no window of its own: a hidden holder of its QTimer
};

// TAlign and TAnchorKind ordinals.
enum Align { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum Anchor : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

// Modal results (the dialect's mr constants; the same numbers as the message
// box answers).
enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrClose = 11 };

// TColor values with a meaning of their own.
constexpr std::int32_t clNone = 0x1FFFFFFF;
constexpr std::int32_t clDefault = 0x20000000;

class Library;

// A script's event handler: the routine a procedural value holds (0: none).
using Handler = std::int64_t;

struct Control : pascal::HostObject {
    Control(Library* library, Kind k);
    ~Control() override;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // The widget, or a script error when it went with its owner or parent.
    QWidget& Widget() const;
    // Makes the widget; owner is the control that frees it (a form frees its
    // controls), or nullptr.
    void Create(pascal::ObjInst* script_object, Control* owner);
    // Wraps a window the program owns (Self).
    void Wrap(QWidget* window);

    Library* lib;
    Kind kind;
    QPointer<QWidget> widget;
    bool owns = true;
    pascal::ObjInst* self = nullptr; // the script object; not counted (it owns this)
    QPointer<QLabel> caption_label;  // a panel's caption

    std::string name, hint;
    std::int32_t tag = 0;
    bool visible = true; // what the script set: a widget without a parent shows nothing
    int align = alNone;
    unsigned anchors = akLeft | akTop;
    // The geometry the script gave and its parent's size then: anchors keep
    // the distances to the anchored sides when the parent is resized.
    QRect base_geometry;
    QSize base_parent;

    std::int32_t color = clDefault;
    int modal_result = mrNone; // a button's ModalResult; a form's answer
    bool is_default = false, is_cancel = false;
    int bitbtn_kind = 0;
    bool auto_size = true; // labels and images
    bool word_wrap = false;
    bool stretch = false, center = false;
    int position = 0; // TPosition of a form
    bool in_modal = false;
    bool quiet = false;  // the library is changing the widget itself: no events
    int combo_style = 0; // TComboBoxStyle
    int columns = 1;     // a radio group's

    Handler on_click = 0, on_dbl_click = 0, on_change = 0, on_close_query = 0, on_close = 0,
            on_show = 0, on_hide = 0, on_timer = 0;
    bool in_timer = false; // a timer's handler runs: ticks meanwhile are dropped

    // Items (combo box, list box) or Lines (memo): a TStringList the script
    // changes; the widget follows it at the library's sync points, and a
    // memo's typed text flows back into it.
    pascal::ObjectRef items;
    std::vector<std::string> shown_items;
    // A radio group's buttons, one per shown item.
    std::vector<QPointer<QRadioButton>> radio_buttons;
    pascal::ObjectRef font_object, picture_object;
};

// The native state of a TFont: a control's font, or one of its own.
struct FontState : pascal::HostObject {
    QPointer<QWidget> target;
    QFont font;
    std::int32_t color = clDefault;
    void Apply();
};

// The native state of a TPicture: what an image shows.
struct PictureState : pascal::HostObject {
    Control* owner = nullptr;      // the image; reset when it goes
    std::optional<QPixmap> pixmap; // made when loaded: a pixmap needs the application
};

struct ApplicationState : pascal::HostObject {
    bool terminated = false;
};

class Library {
public:
    explicit Library(pascal::Engine* e) : engine(e) {}
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Runs a handler of control c with Sender = c; extra arguments follow
    // (addresses for var parameters). Errors and a stop of the run are kept
    // and rethrown where the script waits (ShowModal, ProcessMessages, the
    // next call of the library), never thrown through Qt.
    void Dispatch(Control& c, Handler handler, std::vector<pascal::Value> extra = {});
    // Rethrows what a handler raised while the script waited.
    void RethrowPending();

    int ShowModal(Control& form);
    void Show(Control& form);
    // The form's ModalResult was set: a modal form closes when it may.
    void ModalResultSet(Control& form);
    void Close(Control& form);
    bool CloseQuery(Control& form);

    // Items and Lines: widgets follow the script's lists.
    void SyncItems(Control& c);
    void SyncAll();
    // Lays out the children of parent (Align, Anchors, a panel's caption).
    void Arrange(QWidget* parent);
    // A radio group's buttons in its columns, top to bottom first.
    void ArrangeRadioGroup(Control& group);
    void Watch(QWidget* container);
    Control* ControlOf(const QWidget* w) const;
    Control* FormOf(Control& c) const;

    pascal::Engine* engine;
    const pascal::ClassInfo* string_list_class = nullptr;
    const pascal::ClassInfo* font_class = nullptr;
    const pascal::ClassInfo* picture_class = nullptr;
    std::vector<Control*> controls; // in creation order
    std::vector<QEventLoop*> loops; // modal loops, innermost last
    std::exception_ptr pending;
    int freeing = 0; // widgets are being deleted
    ApplicationState application;
    QObject* watcher = nullptr;
    std::unique_ptr<Control> program_window; // Self (after controls: it leaves that list)

private:
    void FinishModal(Control& form);
};

QString ToQ(std::string_view s);
std::string FromQ(const QString& s);
// A TColor as a Qt colour; invalid for clNone and clDefault.
QColor ToQColor(std::int32_t color);

} // namespace dln::scriptforms
