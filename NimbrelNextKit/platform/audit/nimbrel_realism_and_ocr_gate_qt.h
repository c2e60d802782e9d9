// The audit gate on Qt images: the photorealism audit samples the image with Qt's smooth
// scaling, the text audit reads it with Tesseract, and the full audit merges both into the
// release report. The audits run on the calling thread.
#pragma once

#include <QImage>
#include <string>

#include "core/audit/full_app_realism_report.h"
#include "core/audit/nimbrel_realism_and_ocr_gate.h"
#include "core/audit/photorealism_audit_metrics.h"
#include "core/audit/vision_ocr_audit_report.h"
#include "platform/audit/tesseract_text_recognizer.h"

namespace nimbrel::NimbrelRealismAndOCRGate {

// Exposure and colour of `image` of any size, measured on its scaled sample; the blowout gate
// passes up to `maxBlowoutPercent`. A null image is measured as black.
PhotorealismAuditMetrics auditPhotorealism(const QImage& image, double maxBlowoutPercent);

// The text audit: a fast reading first, and the accurate one only when the fast one fails. The
// recognizer is passed in because loading its model can fail and is worth doing once for many
// audits. When both readings fail the report shows no lines.
VisionOCRAuditReport auditVisionOCR(const QImage& image, TesseractTextRecognizer& recognizer);

// Both audits of `image` merged into the scored report.
FullAppRealismReport runFullAudit(std::string appName, const QImage& image, double maxBlowoutPercent,
                                  TesseractTextRecognizer& recognizer);

}  // namespace nimbrel::NimbrelRealismAndOCRGate
