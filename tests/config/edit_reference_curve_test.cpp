// The curve editor launcher: a test "Ostrane" on PATH edits the reference file, OK reads it
// back; without the program the user is told it could not be launched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QMessageBox>
#include <QPushButton>

#include <string>

#include "display/ui/ostrane_editor.h"
#include "support/gui_application.h"
#include "support/modal_dialog.h"
#include "support/scoped_environment.h"
#include "support/test_support.h"

namespace edit_reference_curve_test {

namespace {

// Runs EditSpectrumInOstrane through its launched and not-launched outcomes, with PATH replaced so
// that an installed copy cannot decide the result. Each test registers a handler for the message
// box before making the call, because the handler has to read the text and press OK while the call
// is still waiting in that box.
TEST(EditReferenceCurve, OstraneEditsTheFileAndOkReadsItBack)
{
    test_support::TempDir dir;
    const std::string program = dir.file("Ostrane");
    // Replaces a leading -99999.000000000 on each line of the file named by the first argument.
    // The bins can therefore read 2.5 only after the file was written, edited and loaded again.
    test_support::WriteFile(program, "#!/bin/sh\nsed -i 's/^-99999[.]000000000/2.500000000/' \"$1\"\n");
    chmod(program.c_str(), 0755);
    // The temporary directory goes first so that its program wins; the old PATH stays behind it
    // because the script needs sed.
    test_support::ScopedEnvironment path("PATH", dir.path() + ":" + std::getenv("PATH"));
    ASSERT_EQ(FindOstraneProgram(), program);
    T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 1, 3);
    std::string question;
    test_support::WhenModal<QMessageBox>([&question](QMessageBox* box) {
        question = box->text().toStdString();
        box->button(QMessageBox::Ok)->click();
    });
    const std::string file = dir.file("edit.ref");
    EXPECT_TRUE(EditSpectrumInOstrane(nullptr, file.c_str(), &s));
    EXPECT_EQ(question, "Click 'OK' after closing the Ostrane.");
    ASSERT_EQ(s->iNrOfBins, 3);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(SpectrumFloats(s)[i], 2.5f) << i;
    DeleteSpectrum(&s);
}

TEST(EditReferenceCurve, WithoutTheProgramTheUserIsToldSo)
{
    test_support::TempDir dir;
    test_support::ScopedEnvironment path("PATH", dir.path());
    T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 1, 3);
    T_SPECTRUM* before = s;
    std::string message;
    test_support::WhenModal<QMessageBox>([&message](QMessageBox* box) {
        message = box->text().toStdString();
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_FALSE(EditSpectrumInOstrane(nullptr, dir.file("edit.ref").c_str(), &s));
    EXPECT_EQ(message, "Could not launch the Ostrane.");
    // On failure the caller keeps the same spectrum and still has to delete it.
    EXPECT_EQ(s, before);
    DeleteSpectrum(&s);
}

}  // namespace

}  // namespace edit_reference_curve_test
