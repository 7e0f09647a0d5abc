// SPDX-License-Identifier: MIT
// A host written against index.d.ts: test/types.test.js type-checks it; it
// never runs.
import * as oxa from "..";

export async function host(): Promise<string[]> {
  const report: oxa.Report = await oxa.detect();
  const lines: string[] = [`${report.likelihood} (score ${report.score})`];
  const isGuest: boolean = report.likelihood >= oxa.Likelihood.LIKELY || report.isVirtualMachine;
  const ordered: oxa.Likelihood[] = [oxa.Likelihood.VERY_LIKELY, report.likelihood].sort(oxa.Likelihood.compare);
  const strength: number | null = ordered[0].strength;
  const kvm: boolean = report.hypervisors.includes("kvm") || report.cloudProviders.includes("a newer cloud");
  for (const finding of report.evidence) {
    const source: oxa.Source | oxa.NewerWord = finding.source;
    lines.push(`${source}: ${finding.vendor} weighs ${finding.weight + 0}`);
  }
  const statuses: (oxa.Status | oxa.NewerWord)[] = report.probes.map((probe) => probe.status);
  const added: oxa.JsonValue | undefined = report.extra["a_newer_member"];
  try {
    oxa.Report.fromJson(oxa.detectJsonSync()).toJson();
    await oxa.detectJson();
    oxa.parseReport(new Uint8Array([0x7b, 0x7d]));
    oxa.Report.fromObject(JSON.parse(oxa.detectSync().toJson()));
  } catch (error) {
    if (error instanceof oxa.DetectionError) lines.push(`status ${error.status}`);
    else if (error instanceof oxa.ReportError) lines.push(`member ${error.member ?? "none"}`);
    else if (error instanceof oxa.LibraryError) lines.push(error.message);
    else if (error instanceof oxa.OxaError) lines.push(error.name);
  }
  const containers: readonly oxa.Container[] = oxa.vocabulary.vendors.containers;
  const version: string = oxa.version();
  // @ts-expect-error a report is read, never made
  new oxa.Report();
  // @ts-expect-error a report's fields are read-only
  report.score = 1;
  // @ts-expect-error a likelihood is one of the words
  const wrong: oxa.LikelihoodWord = "certain";
  lines.push(String(isGuest), String(strength), String(kvm), statuses.join(), String(added), containers[0], version,
             String(wrong));
  return lines;
}
