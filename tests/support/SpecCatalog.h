#pragma once
#include "TestSupport.h"
#include "qc_analysis/Specification.h"

#include <functional>

namespace tarex::test {

// The editor of quality control's masters in the specification tests: a SOFTADMIN.
extern const CodeListEditor kSpecEditor;

// A catalog for specification tests: two raw materials (RM0002 de-activated), a packing material and
// a finished product, the headings IDENTIFICATION (1), ASSAY (2) and N.A. (3), and the test types IP
// and BP.
struct SpecCatalog {
    ScratchCatalog cat;
    Db& db;
    explicit SpecCatalog(const QString& backend);
    int count(const QString& sql, const QVariantList& params = {});
    // A specification of the material and test type, active from 1 April 2024, made by `who`.
    QString create(const QString& material, const QString& type, const CodeListEditor& who = kSpecEditor);
    // A specification under a number of the test's choice (imported numbers reach nine characters).
    void header(const QString& number, const QString& material);
    // A test row saved through the store.
    int addTest(const QString& spec, const SpecTest& test);
    // Marks a specification as used by an analytical report.
    void useIn(const QString& arno, const QString& spec);
};

// A test row under a heading serial, with its heading text (read-only in the store) and limits.
SpecTest specRow(int heading, const QString& headingText, const QString& name, int seq = 0,
                 const QString& unit = QString(), const QString& limits = QString());

// The stored version of a specification's header, and of one of its test rows: what a screen that
// loads them now would save over.
int headerVersion(Db& db, const QString& spec);
int rowVersion(Db& db, int srNo);

// The message of the quality-control refusal a call raised, or what happened instead.
QString qcRefusalOf(const std::function<void()>& call);

} // namespace tarex::test
