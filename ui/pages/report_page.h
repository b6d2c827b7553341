// The report page of processed messages.
#pragma once

struct PageContext;

// Builds and shows the report for the state's report filter.
void ShowReportPage(const PageContext& pages);
