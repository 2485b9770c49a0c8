/*
 * Asks xdg-mime in a child process which program handles mailto links, and opens the link only
 * when one is named. A failed query, an empty answer or a failed open leads to the window with the
 * address. send() only starts the query; the rest happens in signal handlers, so a running event
 * loop is needed. The process object has no parent and is released by whichever handler ends the
 * query.
 */
#include "ui/featurerequest.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace FeatureRequest {

namespace {
// The longest the query may run, in milliseconds, before it is killed.
constexpr int queryMs = 5000;
} // namespace

QWidget *addressWindow(const QString &address)
{
    auto *window = new QDialog;
    window->setObjectName(QStringLiteral("featureRequest"));
    window->setWindowTitle(QApplication::translate("FeatureRequest", "Request a feature"));
    // The window has no parent to delete it, so closing it is what frees it and its children.
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(window);
    auto *intro = new QLabel(QApplication::translate("FeatureRequest",
                                 "No mail program is set up on this desktop. Write to:"),
        window);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto *shown = new QLabel(address, window);
    shown->setObjectName(QStringLiteral("address"));
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont font = shown->font();
    font.setBold(true);
    shown->setFont(font);
    layout->addWidget(shown);
    auto *buttons = new QDialogButtonBox(window);
    QPushButton *copy
        = buttons->addButton(QApplication::translate("FeatureRequest", "Copy the address"),
            QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("copyAddress"));
    copy->setDefault(true);
    QPushButton *close = buttons->addButton(QDialogButtonBox::Close);
    // The action role leaves the dialog open after a click, so the new button text can be seen.
    QObject::connect(copy, &QPushButton::clicked, window, [address, copy] {
        QApplication::clipboard()->setText(address);
        copy->setText(QApplication::translate("FeatureRequest", "Copied"));
    });
    // A button box only emits a signal for its Close button; closing the window has to be
    // connected here.
    QObject::connect(close, &QPushButton::clicked, window, &QDialog::close);
    layout->addWidget(buttons);
    return window;
}

void send(const QUrl &link, const QString &address, std::function<bool(const QUrl &)> open)
{
    // xdg-open hands a mailto link to a web browser, or to nothing, when no mail program is
    // set: it says it succeeded and nothing is seen. Ask first whether one is set.
    auto *query = new QProcess;
    // Holds its own copy of the address, since send() has returned by the time this runs.
    const auto show = [address] {
        QWidget *window = addressWindow(address);
        window->show();
        window->raise();
        window->activateWindow();
    };
    QObject::connect(query, &QProcess::finished, query,
        [query, link, show, open = std::move(open)](int code, QProcess::ExitStatus status) {
            // Deleted later, not at once, because this runs inside a signal of the same object.
            query->deleteLater();
            // Trimming makes a lone line break count as no answer: "mail.desktop" with exit code 0
            // is handled, an empty line with exit code 0 is not.
            const bool handled = status == QProcess::NormalExit && code == 0
                && !query->readAllStandardOutput().trimmed().isEmpty();
            if (!handled || !open || !open(link))
                show();
        });
    QObject::connect(
        query, &QProcess::errorOccurred, query, [query, show](QProcess::ProcessError e) {
            // Only a failed start is dealt with here, because finished() does not follow it. A
            // killed process reports an error and then finishes, so acting on both would show two
            // windows.
            if (e != QProcess::FailedToStart)
                return;
            query->deleteLater();
            show(); // no xdg-utils: no way to know of a mail program
        });
    query->start(QStringLiteral("xdg-mime"),
        { QStringLiteral("query"), QStringLiteral("default"),
            QStringLiteral("x-scheme-handler/mailto") });
    // Killing makes the process finish with a crash status, so the address is shown. With the
    // query as context, the timer does nothing once that object is gone.
    QTimer::singleShot(queryMs, query, [query] { query->kill(); });
}

} // namespace FeatureRequest
