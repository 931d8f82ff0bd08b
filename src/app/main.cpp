#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "app/InstanceCheck.h"
#include "app/MainWindow.h"
#include "app/StartupChecks.h"
#include "ui/Mp3ListPanel.h"

using repetora::app::MainWindow;

namespace {

// SIGINT and SIGTERM end the program through its exit sequence, so every
// thread is joined; the handler only writes a byte the window thread reads.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

void exitOnSignals(MainWindow& window) {
  if (::pipe(signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier] {
    char byte;
    [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
    notifier->setEnabled(false);
    window.exitSequence();
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The window lives behind the tray icon when hidden.
  QApplication::setQuitOnLastWindowClosed(false);

  // Options for scripts and measurements; the program needs none.
  QCommandLineParser options;
  options.addHelpOption();
  const QCommandLineOption add("add", "Add an MP3 file to the list at start.", "file");
  const QCommandLineOption play("play", "Play the checked file at start.");
  const QCommandLineOption grab("grab", "Save a picture of the window, then exit.", "png");
  const QCommandLineOption grabAfter("grab-after", "Milliseconds before --grab.", "ms", "3000");
  const QCommandLineOption reportShown("report-shown", "Print the time to the shown window and exit.");
  const QCommandLineOption hideAfter("hide-after", "Hide to the tray after this many milliseconds.", "ms");
  options.addOptions({add, play, grab, grabAfter, reportShown, hideAfter});
  options.process(app);

  if (repetora::app::AnotherInstanceRuns()) {
    const auto text = repetora::app::kAlreadyRunningText;
    QMessageBox::information(nullptr, QString(),
                             QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    return 0;
  }

  MainWindow window;
  exitOnSignals(window);
  if (!window.initialise()) return 0;
  for (const QString& file : options.values(add)) window.listPanel()->addFile(file.toStdString());
  window.show();

  if (options.isSet(reportShown)) {
    QTimer::singleShot(0, &window, [&window] {
      QApplication::processEvents();
      std::printf("shown\n");
      std::fflush(stdout);
      window.exitSequence();
    });
  }
  if (options.isSet(play)) QTimer::singleShot(0, &window, [&window] { window.command(1003); });
  if (options.isSet(hideAfter))
    QTimer::singleShot(options.value(hideAfter).toInt(), &window, [&window] { window.command(1006); });
  if (options.isSet(grab)) {
    const QString png = options.value(grab);
    QTimer::singleShot(options.value(grabAfter).toInt(), &window, [&window, png] {
      window.grab().save(png);
      window.exitSequence();
    });
  }
  // The application's own loop, not the dialog's: hiding the dialog to the
  // tray would end a dialog loop and with it the program.
  QObject::connect(&window, &QDialog::finished, &app, &QApplication::quit);
  app.exec();
  return 0;
}
