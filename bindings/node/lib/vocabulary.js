// SPDX-License-Identifier: MIT
'use strict';
// The report's words, each once: the report reader and index.d.ts use
// these, and test/vocabulary.test.js holds them to doc/report.schema.json,
// to `oxa-detect --list` and to the declarations. A word a later library
// adds is still read (the reader keeps it); a word added here alone, or
// there alone, fails that test.

const freeze = (words) => Object.freeze([...words]);

/** Weakest first: the order of Likelihood's strengths. */
const likelihoods = freeze(['unknown', 'not_detected', 'possible', 'likely', 'very_likely']);
const sources = freeze(['cpu', 'system', 'firmware', 'devices', 'timing', 'container', 'compatibility',
  'confidential']);
const categories = freeze(['guest', 'host', 'cloud', 'diagnostic', 'container', 'compatibility', 'confidential']);
const statuses = freeze(['ok', 'unavailable', 'error']);

const hypervisorWords = freeze([
  'kvm', 'qemu', 'vmware', 'virtualbox', 'xen', 'hyperv', 'bhyve', 'acrn', 'qnx', 'sre', 'nvmm', 'apple',
  'parallels', 'bochs', 'cloud-hypervisor', 'firecracker', 'crosvm', 'openstack', 'kubevirt', 'uml', 'vmm',
]);

/** Each vendor list of the report, in report order, with the vendor words
 * the library may put in it. */
const vendors = Object.freeze({
  hypervisors: hypervisorWords,
  containers: freeze([
    'docker', 'podman', 'lxc', 'systemd-nspawn', 'openvz', 'kubernetes', 'wsl', 'flatpak', 'apptainer',
    'gvisor', 'windows-container', 'windows-sandbox', 'container-other',
  ]),
  compatibility_layers: freeze(['wsl', 'rosetta', 'wine', 'x64-emulation', 'fex']),
  host_hypervisors: hypervisorWords,
  cloud_providers: freeze(['aws', 'gcp', 'alibaba', 'azure', 'openstack']),
});

/** The technologies of confidential findings, strongest first: the words of
 * `oxa-detect --cvm`. */
const confidentialTechnologies = freeze(['tdx', 'sev-snp', 'sev-es', 'sev', 'cca']);

/** [interface, offeredBy]: where offeredBy is named too, interface is its
 * disguise (Hyper-V's enlightenments on KVM, QEMU, Xen, VirtualBox and
 * Parallels; KVM's signature on VirtualBox and Parallels). */
const offeredInterfaces = freeze([
  ['hyperv', 'kvm'], ['hyperv', 'qemu'], ['hyperv', 'xen'], ['hyperv', 'virtualbox'], ['hyperv', 'parallels'],
  ['kvm', 'virtualbox'], ['kvm', 'parallels'], ['kvm', 'uml'], ['hyperv', 'uml'], ['xen', 'uml'], ['vmware', 'uml'],
].map(freeze));

module.exports = Object.freeze({
  likelihoods, sources, categories, statuses, vendors, confidentialTechnologies, offeredInterfaces,
});
