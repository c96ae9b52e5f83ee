// The benchmark's groups of figures. Each runs its figures, adds them to the report and returns
// the number it added; quick runs fewer rounds of fewer calls.
#pragma once

#include "bench/FigureReport.h"

int RunRoutingFigures(CFigureReport& report, bool quick);
int RunInitFigure(CFigureReport& report, bool quick);
int RunServiceFigure(CFigureReport& report, bool quick);
int RunCollectionFigures(CFigureReport& report, bool quick);
int RunRecordCostFigures(CFigureReport& report, bool quick);
int RunReleaseFigures(CFigureReport& report, bool quick);
int RunSampleFigure(CFigureReport& report, bool quick);
int RunHostFigures(CFigureReport& report, bool quick);
int RunBigTreeFigures(CFigureReport& report, bool quick);
int RunDumpFigures(CFigureReport& report, bool quick);
int RunAgentFigures(CFigureReport& report, bool quick);
