// A library without CreateModule: a plug-in without game binding.

extern "C" int VlTestNoCreateVersion()
{
	return 1;
}
