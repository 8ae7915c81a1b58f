#pragma once
// The process-wide code segment with the resume stub of parallel branches:
// a suspended group of branches (multiplex) resumes there, and the resume
// record in front of the stub names the routine that interrupts the group.

namespace vl::event::impl
{
	// Creates the segment once per process; later calls do nothing.
	void compileSharedResumeStub();
	// The stub's code (16 bytes into the segment, behind its resume record);
	// null until the segment exists.
	const void* getSharedResumeEntry() noexcept;
}
