/*
 * Builds the Qt widgets behind a script's form controls and runs the script's event handlers from
 * their signals. Each Control adds itself to Library::controls when constructed and removes itself
 * when destroyed, and ControlOf, FormOf, SyncAll and Arrange all search that list.
 * Library::Dispatch calls a handler through the engine, stores any exception in pending, makes
 * every nested event loop exit and then copies each control's items list into its widget; Show and
 * ShowModal rethrow the stored exception. A modal form runs in a QEventLoop inside ShowModal: a
 * button's ModalResult or a close request sets modal_result, and ModalResultSet schedules
 * FinishModal, which asks OnCloseQuery and OnClose before ending the innermost loop. Containers
 * passed to Watch share one ResizeWatcher, which calls Arrange to apply alignment and anchors
 * whenever they resize.
 */
#include "scriptforms/controls.h"

#include "common/message_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

namespace dln::scriptforms {

using pascal::ErrorType;
using pascal::ScriptError;
using pascal::Value;

// The explicit length lets views that have no terminating NUL, or that contain one, convert whole.
QString ToQ(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string FromQ(const QString& s) {
    return s.toStdString();
}

QColor ToQColor(std::int32_t color) {
    // An invalid QColor means "no colour of its own"; FontState::Apply replaces it with the
    // palette's window text.
    if (color == clNone || color == clDefault) {
        return {};
    }
    auto bits = static_cast<std::uint32_t>(color);
    // A high byte of 0xFF or 0x80 marks a system colour, and the low byte picks it; the cases
    // below map those to the application palette.
    if ((bits & 0xFF000000u) == 0xFF000000u || (bits & 0xFF000000u) == 0x80000000u) {
        // System colours by their Windows index.
        const QPalette pal = QApplication::palette();
        switch (bits & 0xFFu) {
        case 5: // clWindow
            return pal.color(QPalette::Base);
        case 8: // clWindowText
            return pal.color(QPalette::WindowText);
        case 13: // clHighlight
            return pal.color(QPalette::Highlight);
        case 14: // clHighlightText
            return pal.color(QPalette::HighlightedText);
        case 18: // clBtnText
            return pal.color(QPalette::ButtonText);
        case 23: // clInfoText
            return pal.color(QPalette::ToolTipText);
        case 24: // clInfoBk
            return pal.color(QPalette::ToolTipBase);
        case 16: // clBtnShadow
            return pal.color(QPalette::Mid);
        case 17: // clGrayText
            return pal.color(QPalette::PlaceholderText);
        default: // clBtnFace and the rest
            return pal.color(QPalette::Window);
        }
    }
    // Otherwise the value is 0x00BBGGRR with red in the low byte: 0x0000FF is red (255, 0, 0) and
    // 0xFF0000 is blue.
    return QColor(static_cast<int>(bits & 0xFF), static_cast<int>((bits >> 8) & 0xFF),
                  static_cast<int>((bits >> 16) & 0xFF));
}

namespace {

// A form: the window's close button and Esc ask the script's form instead of
// closing it behind the script's back.
class ScriptDialog : public QDialog {
public:
    explicit ScriptDialog(Library* lib) : lib_(lib) {}

protected:
    void closeEvent(QCloseEvent* e) override {
        // Ignoring the event means Qt never closes the window itself; Library::Close turns it into
        // mrCancel for a modal form, or asks OnCloseQuery before hiding it.
        e->ignore();
        if (Control* form = lib_->ControlOf(this)) {
            lib_->Close(*form);
        }
    }
    // Esc presses the form's Cancel button, when it has one.
    void reject() override {
        // Without a visible, enabled Cancel button inside this dialog, Esc does nothing, because
        // QDialog::reject is never called.
        for (Control* c : lib_->controls) {
            QWidget* w = c->widget.data();
            if (c->is_cancel && w != nullptr && isAncestorOf(w) && w->isEnabled() &&
                w->isVisible()) {
                static_cast<QPushButton*>(w)->click();
                return;
            }
        }
    }

private:
    Library* lib_;
};

class ResizeWatcher : public QObject {
public:
    explicit ResizeWatcher(Library* lib) : lib_(lib) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest) {
            lib_->Arrange(static_cast<QWidget*>(o));
        }
        // Returning false lets the container still handle its resize itself.
        return false;
    }

private:
    Library* lib_;
};

// Default sizes of new controls, as the dialect's controls start.
QSize DefaultSize(Kind k) {
    switch (k) {
    case Kind::Form:
        return {320, 240};
    case Kind::Button:
    case Kind::BitBtn:
        return {75, 25};
    case Kind::Edit:
        return {121, 21};
    case Kind::Memo:
        return {185, 89};
    case Kind::CheckBox:
        return {97, 17};
    case Kind::RadioButton:
        return {113, 17};
    case Kind::ComboBox:
        return {145, 21};
    case Kind::ListBox:
        return {121, 97};
    case Kind::Panel:
        return {185, 41};
    case Kind::GroupBox:
    case Kind::RadioGroup:
        return {185, 105};
    case Kind::Image:
        return {105, 105};
    case Kind::Bevel:
        return {50, 50};
    case Kind::Label:
        return {65, 13};
    case Kind::Timer:
        // A timer's widget is only a holder and is never laid out.
        return {0, 0};
    }
    // Reached only by a Kind value outside the listed ones.
    return {100, 20};
}

std::vector<std::string> SplitLines(const QString& text) {
    std::vector<std::string> out;
    // Empty text gives no lines rather than one empty line; "a\n" gives {"a", ""}.
    if (text.isEmpty()) {
        return out;
    }
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        out.push_back(FromQ(line));
    }
    return out;
}

QString JoinLines(const std::vector<std::string>& lines) {
    QStringList list;
    for (const auto& l : lines) {
        list << ToQ(l);
    }
    return list.join(QLatin1Char('\n'));
}

} // namespace

// ---- Control ---------------------------------------------------------------------

Control::Control(Library* library, Kind k) : lib(library), kind(k) {
    // Every Control stays in this list until destroyed, and the lookups in Library scan it.
    lib->controls.push_back(this);
}

Control::~Control() {
    auto& list = lib->controls;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The picture object's back pointer is cleared so that it does not point at a control that is
    // gone.
    if (auto* pic = dynamic_cast<PictureState*>(picture_object.native())) {
        pic->owner = nullptr;
    }
    // Only widgets this control owns are deleted; Wrap clears owns for a window it did not make.
    if (owns && widget) {
        // Widgets going away report changes (a list's row): no handler hears them.
        ++lib->freeing;
        delete widget.data();
        --lib->freeing;
    }
}

QWidget& Control::Widget() const {
    // A widget that is gone becomes a script error rather than a null dereference.
    if (!widget) {
        throw ScriptError(ErrorType::erNullPointerException,
                          "The control is gone: it was freed with its owner or parent");
    }
    return *widget;
}

void Control::Wrap(QWidget* window) {
    widget = window;
    owns = false;
}

void Control::Create(pascal::ObjInst* script_object, Control* owner) {
    // Widgets need a QApplication, so a program running only a QCoreApplication gets a script
    // error instead.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        throw ScriptError(ErrorType::erException, "Forms cannot be shown by this program");
    }
    // Dispatch passes self as the first argument of every handler.
    self = script_object;
    QWidget* w = nullptr;
    switch (kind) {
    case Kind::Form: {
        auto* d = new ScriptDialog(lib);
        QFont f = d->font();
        f.setPointSize(8); // what the dialect's forms start with
        d->setFont(f);
        d->setSizeGripEnabled(false);
        // Forms, panels and group boxes are watched so that their children are arranged again when
        // they resize.
        lib->Watch(d);
        w = d;
        break;
    }
    case Kind::Label: {
        auto* l = new QLabel;
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        w = l;
        break;
    }
    case Kind::Button:
    case Kind::BitBtn: {
        auto* b = new QPushButton;
        // Without autoDefault, Enter in a dialog does not press whichever button has focus.
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, b, [this] {
            // The form takes the button's ModalResult before OnClick runs, so
            // the handler may still keep the form open.
            if (modal_result != mrNone) {
                // A button that is not on a form only runs OnClick.
                if (Control* form = lib->FormOf(*this)) {
                    form->modal_result = modal_result;
                    lib->Dispatch(*this, on_click);
                    // ModalResultSet reads the form's result after OnClick, so a handler that sets
                    // it back to mrNone keeps the form open.
                    lib->ModalResultSet(*form);
                    return;
                }
            }
            lib->Dispatch(*this, on_click);
        });
        w = b;
        break;
    }
    case Kind::Edit: {
        auto* e = new QLineEdit;
        QObject::connect(e, &QLineEdit::textChanged, e, [this] {
            // quiet is set while SyncItems refills a widget, so only the user's changes run
            // OnChange.
            if (!quiet) {
                lib->Dispatch(*this, on_change);
            }
        });
        w = e;
        break;
    }
    case Kind::Memo: {
        auto* m = new QPlainTextEdit;
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
        QObject::connect(m, &QPlainTextEdit::textChanged, m, [this, m] {
            if (quiet) {
                return;
            }
            // shown_items and the script's list are updated together, so the next SyncItems finds
            // them equal and does not replace the text being typed.
            shown_items = SplitLines(m->toPlainText());
            pascal::set_string_list_lines(items.native(), shown_items);
            lib->Dispatch(*this, on_change);
        });
        w = m;
        break;
    }
    case Kind::CheckBox:
    case Kind::RadioButton: {
        QAbstractButton* b = kind == Kind::CheckBox ? static_cast<QAbstractButton*>(new QCheckBox)
                                                    : new QRadioButton;
        // The dialect's boxes are 13 pixels, so a 17-pixel row holds them.
        b->setStyleSheet(QStringLiteral(
            "QCheckBox::indicator, QRadioButton::indicator { width: 13px; height: 13px; }"));
        QObject::connect(b, &QAbstractButton::toggled, b, [this](bool on) {
            // A radio button reports becoming checked only.
            if (!quiet && (kind == Kind::CheckBox || on)) {
                lib->Dispatch(*this, on_click);
            }
        });
        w = b;
        break;
    }
    case Kind::ComboBox: {
        auto* cb = new QComboBox;
        cb->setEditable(true);
        // activated fires only on the user's choice, so unlike editTextChanged it needs no quiet
        // check.
        QObject::connect(cb, &QComboBox::activated, cb,
                         [this] { lib->Dispatch(*this, on_change); });
        QObject::connect(cb, &QComboBox::editTextChanged, cb, [this] {
            if (!quiet) {
                lib->Dispatch(*this, on_change);
            }
        });
        w = cb;
        break;
    }
    case Kind::ListBox: {
        auto* lb = new QListWidget;
        // currentRowChanged also fires when SyncItems clears the list and sets the row, which
        // quiet hides.
        QObject::connect(lb, &QListWidget::currentRowChanged, lb, [this] {
            if (!quiet) {
                lib->Dispatch(*this, on_click);
            }
        });
        QObject::connect(lb, &QListWidget::itemDoubleClicked, lb,
                         [this] { lib->Dispatch(*this, on_dbl_click); });
        w = lb;
        break;
    }
    case Kind::Panel: {
        auto* f = new QFrame;
        f->setFrameStyle(QFrame::Panel | QFrame::Raised);
        // The caption is a child label kept below the panel's other children; Arrange stretches it
        // over the whole frame.
        caption_label = new QLabel(f);
        caption_label->setTextFormat(Qt::PlainText);
        caption_label->setAlignment(Qt::AlignCenter);
        caption_label->lower();
        lib->Watch(f);
        w = f;
        break;
    }
    case Kind::GroupBox: {
        auto* g = new QGroupBox;
        lib->Watch(g);
        w = g;
        break;
    }
    case Kind::RadioGroup: {
        // Its radio buttons are made by SyncItems, one per line of its items.
        auto* g = new QGroupBox;
        lib->Watch(g);
        w = g;
        break;
    }
    case Kind::Image: {
        auto* l = new QLabel;
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        w = l;
        break;
    }
    case Kind::Bevel: {
        auto* f = new QFrame;
        f->setFrameStyle(QFrame::Box | QFrame::Sunken);
        w = f;
        break;
    }
    case Kind::Timer: {
        // The dialect's timer starts enabled with an interval of a second; it
        // ticks while the program handles its events (a modal form,
        // ProcessMessages, the installer between a script's lines).
        auto* holder = new QWidget;
        // Parented to the holder, the timer is deleted with the control's widget and then stops
        // ticking.
        auto* timer = new QTimer(holder);
        timer->setObjectName(QStringLiteral("timer"));
        timer->setInterval(1000);
        timer->setProperty("enabled", true);
        QObject::connect(timer, &QTimer::timeout, holder, [this] {
            // in_timer stops a tick from running OnTimer again while a handler that handles events
            // is still running.
            if (!in_timer) {
                in_timer = true;
                lib->Dispatch(*this, on_timer);
                in_timer = false;
            }
        });
        timer->start();
        w = holder;
        break;
    }
    }
    widget = w;
    w->resize(DefaultSize(kind));
    // Arrange measures anchored moves from this starting geometry.
    base_geometry = w->geometry();
    if (kind != Kind::Form) {
        w->hide(); // shown once it has a parent
    }
    // A form frees the controls it owns: their widgets go with its window
    // unless they were put elsewhere.
    if (owner && owner->widget && kind != Kind::Form) {
        w->setParent(owner->widget);
        w->hide();
    }
}

// ---- FontState -------------------------------------------------------------------

void FontState::Apply() {
    if (!target) {
        return;
    }
    target->setFont(font);
    QPalette pal = target->palette();
    QColor c = ToQColor(color);
    // clNone and clDefault fall back to the application's window text colour.
    if (!c.isValid()) {
        c = QApplication::palette().color(QPalette::WindowText);
    }
    // Setting all three roles lets labels, edits and buttons all show the font's colour.
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::Text, c);
    pal.setColor(QPalette::ButtonText, c);
    target->setPalette(pal);
}

// ---- Library ---------------------------------------------------------------------

Library::~Library() {
    program_window.reset();
    // The watcher is created without a parent, so it is deleted here.
    delete watcher;
}

void Library::Watch(QWidget* container) {
    // One filter serves every watched container and is made on first use.
    if (!watcher) {
        watcher = new ResizeWatcher(this);
    }
    container->installEventFilter(watcher);
}

Control* Library::ControlOf(const QWidget* w) const {
    for (Control* c : controls) {
        if (c->widget == w) {
            return c;
        }
    }
    return nullptr;
}

Control* Library::FormOf(Control& c) const {
    // Walks from the control itself up through its parents; a control placed on no form gives
    // nullptr.
    for (QWidget* w = c.widget; w; w = w->parentWidget()) {
        Control* owner = ControlOf(w);
        if (owner && owner->kind == Kind::Form) {
            return owner;
        }
    }
    return nullptr;
}

void Library::Dispatch(Control& c, Handler handler, std::vector<Value> extra) {
    // Nothing runs without a handler, while the engine is stopped, while an exception waits to be
    // rethrown, or while a widget is being freed.
    if (handler == 0 || !engine->running() || pending || freeing > 0) {
        return;
    }
    std::vector<Value> args;
    // The sender comes first, then any extra arguments such as CanClose or Action passed by
    // address.
    args.push_back(pascal::ObjectRef(c.self).value());
    for (Value& v : extra) {
        args.push_back(std::move(v));
    }
    try {
        engine->call_routine(handler, args);
    } catch (...) {
        // The exception is stored instead of passing through Qt's signal and event code, and every
        // nested loop exits so that ShowModal can rethrow it.
        pending = std::current_exception();
        for (QEventLoop* loop : loops) {
            loop->exit();
        }
    }
    // A handler may have changed items lists, so widgets are refreshed even after an exception.
    SyncAll();
}

void Library::RethrowPending() {
    if (pending) {
        std::exception_ptr e = pending;
        pending = nullptr;
        std::rethrow_exception(e);
    }
}

bool Library::CloseQuery(Control& form) {
    // CanClose starts as true and is passed by address for the handler to change; an exception
    // also counts as refusing.
    Value can_close = Value::integer(1);
    std::vector<Value> extra;
    extra.push_back(Value::address(&can_close));
    Dispatch(form, form.on_close_query, std::move(extra));
    return can_close.i != 0 && !pending;
}

void Library::FinishModal(Control& form) {
    if (!form.in_modal || form.modal_result == mrNone) {
        return;
    }
    // With an exception pending, the close handlers are skipped and the loop simply ends so that
    // the exception can be rethrown.
    if (!pending) {
        if (!CloseQuery(form)) {
            form.modal_result = mrNone;
            return;
        }
        // TCloseAction: caNone keeps the form open.
        Value action = Value::integer(1); // caHide
        std::vector<Value> extra;
        extra.push_back(Value::address(&action));
        Dispatch(form, form.on_close, std::move(extra));
        // The handler may write Action through its address; 0 keeps the form open.
        if (action.i == 0 && !pending) {
            form.modal_result = mrNone;
            return;
        }
    }
    form.in_modal = false;
    if (!loops.empty()) {
        // Ends the innermost loop, the one started by the latest ShowModal.
        loops.back()->exit();
    }
}

void Library::ModalResultSet(Control& form) {
    if (form.in_modal && form.modal_result != mrNone) {
        // After the event that set it, like the dialect's modal loop.
        QTimer::singleShot(0, form.widget, [this, &form] { FinishModal(form); });
    }
}

void Library::Close(Control& form) {
    if (form.in_modal) {
        // A modal form closes as Cancel through FinishModal, so OnCloseQuery and OnClose still
        // decide.
        form.modal_result = mrCancel;
        ModalResultSet(form);
        return;
    }
    if (form.widget && CloseQuery(form)) {
        form.widget->hide();
        Dispatch(form, form.on_hide);
    }
}

namespace {

void Place(Control& form) {
    QWidget& w = form.Widget();
    // poScreenCenter, poDesktopCenter, poMainFormCenter, poOwnerFormCenter
    if (form.position >= 4) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect area = screen->availableGeometry();
            w.move(area.center() - QPoint(w.width() / 2, w.height() / 2));
        }
    }
}

} // namespace

void Library::Show(Control& form) {
    // Lists are filled from the script's items before the window appears.
    SyncAll();
    Place(form);
    form.Widget().show();
    Dispatch(form, form.on_show);
    // An exception raised by OnShow surfaces to the script here.
    RethrowPending();
}

int Library::ShowModal(Control& form) {
    // An exception left from an earlier handler is raised before anything is shown.
    RethrowPending();
    auto* dialog = qobject_cast<QDialog*>(&form.Widget());
    // Only forms made by Create are QDialogs, and a form already shown modally cannot be shown
    // modally again.
    if (!dialog || form.in_modal) {
        throw ScriptError(ErrorType::erException, "This window cannot be shown modally");
    }
    SyncAll();
    form.modal_result = mrNone;
    // Unattended: the next answer is the form's answer; the controls keep
    // what the script gave them.
    const std::vector<int> answers = {idOK, idCancel, idAbort, idRetry, idIgnore, idYes, idNo};
    if (auto answer = TakeUnattendedAnswer(FromQ(dialog->windowTitle()), answers, idCancel)) {
        form.modal_result = *answer;
        // An unattended answer returns without showing the form or running OnShow.
        return *answer;
    }
    dialog->setWindowModality(Qt::ApplicationModal);
    Place(form);
    // in_modal is set before OnShow, so a handler there that sets ModalResult or closes the form
    // ends the loop.
    form.in_modal = true;
    dialog->show();
    Dispatch(form, form.on_show);
    QEventLoop loop;
    loops.push_back(&loop);
    // The loop is skipped when OnShow raised an exception.
    if (form.in_modal && !pending) {
        loop.exec(QEventLoop::DialogExec);
    }
    loops.pop_back();
    form.in_modal = false;
    // The window may have been freed by a handler while the loop ran.
    if (form.widget) {
        dialog->hide();
    }
    RethrowPending();
    return form.modal_result;
}

void Library::SyncItems(Control& c) {
    if (!c.widget || !c.items.native()) {
        return;
    }
    std::vector<std::string> lines = pascal::string_list_lines(c.items.native());
    // An unchanged list is left alone, which keeps the selection, the cursor and the typed text.
    if (lines == c.shown_items) {
        return;
    }
    c.shown_items = lines;
    c.quiet = true;
    if (auto* cb = qobject_cast<QComboBox*>(c.widget)) {
        const int index = cb->currentIndex();
        const QString text = cb->currentText();
        cb->clear();
        for (const auto& l : lines) {
            cb->addItem(ToQ(l));
        }
        // The old index is kept while it still exists, otherwise nothing is selected: index 3 with
        // two new lines becomes -1.
        cb->setCurrentIndex(index < cb->count() ? index : -1);
        if (cb->isEditable()) {
            // clear() also wiped the edit text, so the typed text is put back.
            cb->setEditText(text);
        }
    } else if (auto* lb = qobject_cast<QListWidget*>(c.widget)) {
        const int row = lb->currentRow();
        lb->clear();
        for (const auto& l : lines) {
            lb->addItem(ToQ(l));
        }
        lb->setCurrentRow(row < lb->count() ? row : -1);
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(c.widget)) {
        m->setPlainText(JoinLines(lines));
    } else if (c.kind == Kind::RadioGroup) {
        // One button per line; the checked one stays checked while it exists.
        int checked = -1;
        for (std::size_t i = 0; i < c.radio_buttons.size(); ++i) {
            if (QRadioButton* b = c.radio_buttons[i].data(); b && b->isChecked()) {
                checked = static_cast<int>(i);
            }
        }
        for (auto& b : c.radio_buttons) {
            delete b.data();
        }
        c.radio_buttons.clear();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            auto* b = new QRadioButton(ToQ(lines[i]), c.widget);
            b->setChecked(static_cast<int>(i) == checked);
            b->show();
            QObject::connect(b, &QRadioButton::toggled, b, [this, &c](bool on) {
                if (on && !c.quiet) {
                    Dispatch(c, c.on_click);
                }
            });
            c.radio_buttons.emplace_back(b);
        }
        ArrangeRadioGroup(c);
    }
    c.quiet = false;
}

void Library::ArrangeRadioGroup(Control& group) {
    QWidget* box = group.widget.data();
    if (box == nullptr || group.radio_buttons.empty()) {
        return;
    }
    const int count = static_cast<int>(group.radio_buttons.size());
    // Buttons fill column by column: 5 buttons in 2 columns give 3 rows, and button 3 (from 0)
    // goes to column 1, row 0.
    const int columns = std::clamp(group.columns, 1, count);
    const int rows = (count + columns - 1) / columns;
    // Below the caption, inside the frame, the rows share the height.
    const QRect area = box->rect().adjusted(8, 16, -4, -4);
    const int width = std::max(area.width() / columns, 1);
    const int height = std::max(area.height() / rows, 1);
    for (int i = 0; i < count; ++i) {
        if (QRadioButton* b = group.radio_buttons[static_cast<std::size_t>(i)].data()) {
            b->setGeometry(area.left() + (i / rows) * width, area.top() + (i % rows) * height,
                           width, std::min(height, b->sizeHint().height()));
        }
    }
}

void Library::SyncAll() {
    // A copy is iterated, so a control added or removed during the loop does not disturb it.
    for (Control* c : std::vector<Control*>(controls)) {
        SyncItems(*c);
    }
}

void Library::Arrange(QWidget* parent) {
    if (Control* group = ControlOf(parent); group && group->kind == Kind::RadioGroup) {
        ArrangeRadioGroup(*group);
    }
    for (Control* c : controls) {
        // A panel's caption label covers the whole panel and stays below its children.
        if (c->caption_label && c->widget == parent) {
            c->caption_label->setGeometry(parent->rect());
            c->caption_label->lower();
        }
    }
    // Aligned controls in the dialect's order: top, bottom, left, right, then
    // the client area; the rest keep their anchored distances.
    QRect rest = parent->rect();
    // Each pass takes its strip from what is left: in 300x200, a top control 30 high gets
    // (0,0,300,30), a left one 50 wide gets (0,30,50,170), and the client control gets
    // (50,30,250,170).
    for (int pass : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (Control* c : controls) {
            QWidget* widget = c->widget.data();
            if (widget == nullptr || widget->parentWidget() != parent || c->align != pass) {
                continue;
            }
            QWidget& w = *widget;
            switch (pass) {
            case alTop:
                w.setGeometry(rest.left(), rest.top(), rest.width(), w.height());
                rest.setTop(rest.top() + w.height());
                break;
            case alBottom:
                // QRect's bottom is inclusive, hence the + 1; alRight does the same with right().
                w.setGeometry(rest.left(), rest.bottom() + 1 - w.height(), rest.width(),
                              w.height());
                rest.setBottom(rest.bottom() - w.height());
                break;
            case alLeft:
                w.setGeometry(rest.left(), rest.top(), w.width(), rest.height());
                rest.setLeft(rest.left() + w.width());
                break;
            case alRight:
                w.setGeometry(rest.right() + 1 - w.width(), rest.top(), w.width(), rest.height());
                rest.setRight(rest.right() - w.width());
                break;
            case alClient:
                w.setGeometry(rest);
                break;
            }
        }
    }
    for (Control* c : controls) {
        QWidget* widget = c->widget.data();
        // Only unaligned controls whose parent size was recorded when they were placed are
        // anchored.
        if (widget == nullptr || widget->parentWidget() != parent || c->align != alNone ||
            !c->base_parent.isValid()) {
            continue;
        }
        const int dw = parent->width() - c->base_parent.width();
        const int dh = parent->height() - c->base_parent.height();
        QRect g = c->base_geometry;
        const bool l = c->anchors & akLeft, r = c->anchors & akRight;
        const bool t = c->anchors & akTop, b = c->anchors & akBottom;
        // When the parent grows by 100, left and right anchors widen the control by 100, a right
        // anchor alone moves it 100, and no horizontal anchor moves it 50.
        if (l && r) {
            g.setWidth(std::max(0, g.width() + dw));
        } else if (r) {
            g.moveLeft(g.left() + dw);
        } else if (!l) {
            g.moveLeft(g.left() + dw / 2);
        }
        if (t && b) {
            g.setHeight(std::max(0, g.height() + dh));
        } else if (b) {
            g.moveTop(g.top() + dh);
        } else if (!t) {
            g.moveTop(g.top() + dh / 2);
        }
        // Setting only a changed geometry avoids needless resize and layout events.
        if (widget->geometry() != g) {
            widget->setGeometry(g);
        }
    }
}

} // namespace dln::scriptforms
