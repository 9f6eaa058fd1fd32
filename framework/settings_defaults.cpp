// The defaults table of the settings store: every declared section, in order, with its
// declared values, in order. Values are separated by spaces; "TraceCategories_%d" stands
// for TraceCategories_1 to TraceCategories_15.
#include "framework/settings_store.h"

// Declares the names the settings store knows, as pairs of a section name and one text holding
// that section's value names. The file is data only: nothing here reads the registry or gives a
// value its content. Adjacent literals are joined by the compiler, so a line that continues must
// end in a space, or its last name fuses with the first of the next line. Value names are unique
// only within a section: "FixNPMErrorsWhenFounds" stands under both "General" and "ZAVConfig". The
// name "unused" appears twice as a section, and removing either entry would shift the index of
// every later section.
const DeclaredSection kDeclaredSections[] = {
    {L"DirectX",
     L"UnderlayFormatSupported LiveUnderlayFormatSupported UseKvn0ImagingService AllocVideoSurfaceMappable "
     L"UseLiveUndOnNoneKorvaneVga MaxSurfaceSizeX MaxSurfaceSizeY D3D9MaxTextureSizeX D3D9MaxTextureSizeY "
     L"D3D10MaxTextureSizeX D3D10MaxTextureSizeY D3D11MaxTextureSizeX D3D11MaxTextureSizeY Kvn0Service "
     L"KeepPollingOnModeChanged KeyingColorMatch DXVersionSupportedByAllAdapters "
     L"UseDirect3D9ExWhenAvailable"},
    {L"Debug",
     L"DebugErrorFile TracersType TraceModules TraceHiddenModules TraceCategories_%d "
     L"FlushInFileAtEachTrace TraceMaxFileSize TraceHidden DebugWinMessageTraceLevel DumpIdTableAtAppFree "
     L"IncludeInternalObjects InitializeMemory DebugInternalError OpenMsgDrvLog DisablePauseTraces "
     L"OverwriteDebugTraceFile ShowErrorCode StopOnErrCode StopOnSub1ErrCode StopOnSub2ErrCode "
     L"StopOnSub3ErrCode DumpErrorCallStack TracePrintMaxArrayItems FirstId ShowRegControlAssert "
     L"AssertIfDataIsTruncated"},
    {L"General",
     L"AcceleratedCalls BufTransferWithZav BufTransferWithKvn0 BufTransferWithDirectX BufTransferWithDib "
     L"ZAVIDTableLegacyMode CopyWithBufTransfer CopyByDriver TestReadFromVideoToOnBoard "
     L"TestWriteFromOnBoardToVideo TestReadFromHostToVideo TestWriteFromVideoToHost "
     L"IgnoreMustSpecifiedFormat UseMMX UseSSE UseSSE2 UseSSE3 UseSSE4 UseAVX UseAVX2 UseAVX512Base "
     L"UseAVX512Block1 UseAVX512Block2 UseEnhancedRepMovsbStosb AVX512With2FMAUnits "
     L"ReadWriteVideoCapsDefaultValue UseInteractiveDialogs FullErrorReporting ForceHighBitClusterNode "
     L"DxVersion SafeFloatingPointControl UseDirectXHostAddress RelativeAngleAlwaysCCWInImage "
     L"MeasScoreBackwardCompatibilityDeprecationReport ModUseDeprecatedSolveAmbiguitiesFunction "
     L"ShowOldPrintMessageTitle ModUseDeprecatedStatFp RemoteFilesTransferTimeout "
     L"RemoteFilesTransferVerbose MaxNumBands NewAppDefaultValue AllocAppOnThrAlloc "
     L"DisableDrawMissingGlyph ScanAllFonts TolerateBadEncoding ZAVIDTableSize AsciiGraTextUsingISOLatin1 "
     L"FixNPMErrorsWhenFounds StopOnMismatch EnableGlobalSequenceLock SeparateKernelIfPossible "
     L"AVX2ConvolveU8ByS8InS16IsAvailable AVX2ConvolveS8ByU8InS16IsAvailable "
     L"AVX2ConvolveS16ByS16InS16IsAvailable AVX2ConvolveU16ByU16InU16IsAvailable "
     L"AVX2ConvolveS16ByS16InS32IsAvailable AVX2ConvolveU16ByU16InU32IsAvailable "
     L"AVX2ConvolveU16ByS16InS32IsAvailable AVX2ConvolveS32ByS32InS32IsAvailable "
     L"AVX2ConvolveF32ByF32InF32IsAvailable AVX2ConvolveF64ByF64InF64IsAvailable "
     L"AVX2ConvolveF64ByF64InF64UseLineBuffer AVX2Predefined3x3IsAvailable ForceDefaultControlFlag "
     L"AllowFineTuning PreprocessingIterations AlwaysEligible Convolve3d_HT_Mask Convolve3d_SSE2_Mask "
     L"Convolve3d_AVX2_Mask RemoveSaturationFlagIfPossible UsePrecomputedValuesInGenWarpLut "
     L"UseLineBufferForExpAndLog AllowThresholdImageWithInOutRange "
     L"UseSpecialCaseForLargeNonSquareComplexFFT NonPagedMemoryFrontier RunningOnVirtualBox "
     L"RunningOnVMWare LegacyCompensation DefaultClusterNode LibTiffEnabled UseLibTiffRGBA "
     L"PNGStripAlphaChannel PNGAllow_2_4_Depth PNGAllowBackgound PNGDefaultBackground SupportsFlipBuffers "
     L"UseLegacyRawFormat ImportJPEGWithValidation EnableJPEGFileOnlySupport SkipExtraCheck FileBasedGrab "
     L"ShowExIndustries XmlValidationType ExLauncherQuietMode ShowExInstalledBoardsOnly "
     L"UseOldMessabeBoxOption ZavUiTheme EnableUiTheme ParamCheckArray UseMeshPoissonV4 "
     L"CheckLineThicknessInHlvlDraw CloneCalibrationInContainer ForceNoGrabOnRestore "
     L"PNGDefaultCompressionLevel"},
    {L"Display",
     L"ShowDisplayModuleOnError DefaultStateMachineType NoDib NoKvn0 ForceAsynchKvn0Transfer "
     L"UseTryCatchExceptions UseKeyboardOnUserWindow UseDrawDib UseSurfaceLutInNoTearing "
     L"Default8Bits3BandsDispBufferFormat UseHostOverlay UseUserBufferForUnderlay "
     L"UseUserBufferForDDrawUnderlay SafeModeEnabled UseCreateOverUserBuffer UseFlickerFreeBuffer "
     L"UseConvertToColorDIB UseSoftwareComposition UseHostEntryBuffer UseUnderlay "
     L"UseUnderlayWithNearestNeighbor UseDDrawUnderlaySurface DDraw7UseVideoMemoryBuffer "
     L"D3D9UseVideoMemoryBuffer D3D10UseVideoMemoryBuffer D3D11UseVideoMemoryBuffer D3D10GPUSupport "
     L"D3D11GPUSupport UseVideoMemoryBuffer ForceHostSchemeForHostUB UseDoubleBufferingScheme "
     L"UseUnderlayInDualHead UseDDrawUnderlayInDualHead SelectUserBufferDirectlyOnDisplay UseMegaBuffer "
     L"UseDisplaySizeBuffer KeepPollingOnPrimaryFailed UseGigaColorScheme MegaBufferLowLimit "
     L"MegaBufferLowLimitX SurviveDXObjectAllocFailure UsePrimarySurface FindPciVideoDevice "
     L"ReadVideoDeviceFromRegistry DisableDeviceCheck DisableDeviceLost DisableConfigChange "
     L"DisableCooperativeLevel DeviceLostThreadPriority DeviceLostThreadSleepTime "
     L"CheckDeviceLostThreadPriority CheckDeviceLostThreadSleepTime DescriptorLock DisplayUsage "
     L"HookOnDeviceLosing ConfigChangeThreadPriority OverlayLutIn8BitWithUnd DisableDirectxObjectMask "
     L"ClearAllAllocatedBuffer AllowNoTearingIfCantGrabInVideo AllocInternalBuffersOnDefaultHost "
     L"UseYCbCrHD UseYCbCrSD FreeLibraryOnAppFree TransparentColor KeyingMode ViewMode ViewModeBitShift "
     L"WindowRange DHTransferSynchFlag PreferColorDisplayResolution GDIOverlay UseLiveUnderlay "
     L"UseLiveDDrawUnderlay DefaultDisplayFormat LockUnlockUnliveDDrawUnderlay DefaultMegaDisplaySizeX "
     L"DefaultMegaDisplaySizeY UpdateOnOverlayModified Update OverlayShow Overlay UpdateThreadPriority "
     L"ForceDisplayResolution UpdateRateDivider UpdateRate CheckDatabaseCRC StopUpdate SmoothTransition "
     L"RecycleOldData D3D9PrioritizeHostTransfer D3D10PrioritizeHostTransfer D3D11PrioritizeHostTransfer "
     L"UpdateTransferAsynchronous UseFillDisplayMode UseNearestNeighborInterpolationMode "
     L"UseFastInterpolationMode DebugBackColor AllowMultipleDispSelectWindows InitialWindowPositionX "
     L"InitialWindowPositionY ShowDisplayWindow WindowRespondToKeyboard WindowRespondToMouse "
     L"UseMouseForPan UseMouseForZoom HandleSetCursorOnUserWindow UseUnifiedZoom PreciseZoomIncrement "
     L"ZoomIncrementValue ExclusiveRestrictCursor UseOldZAVWindowBehavior UseBoundingRectForPanLimits "
     L"UseBoundingRectAsBufferRect UseWindowZoom UseWindowScrollBars UseWindowTitleBar UseWindowMenuBar "
     L"UseMaximizedMode CenterImageOnMaximized DefaultImplementation MinimumZoomFactor MaximumZoomFactor "
     L"PropagateMinMaxForHostUserBufferRes InitialWindowSizeX InitialWindowSizeY AdjustWindowSizeToPixel "
     L"DefaultVga UpdateOnErasebkgndMessage InvalidateRegionAfterUserRepaint HandleMessages "
     L"UseRegistryForPCIAccess ResetCrtcsAfterDeviceDetection HookCounterLimit UpdateTransferMethod "
     L"DDrawAccelerationLevel D3D9AccelerationLevel D3D10AccelerationLevel D3D11AccelerationLevel "
     L"LinuxVideoAccelerationLevel SkipUpdateOnErrorPendingForUserTraceLevel UseAsynchronousUpdates "
     L"UpdateOnBothMessages UpdateOnBothMessagesDuringPaint DosBoxMustBeOnTopOnInit "
     L"ZavWindowSizeLimitedToBufferSize FillColor ROISupport ContextualMenuEnabled ContextualMenuInternal "
     L"TaskbarButton TaskbarButtonOnFullScreen ExtendedWindowStyle BDTransferTypeExtraParam "
     L"BDTransferInterpolationMode D3DNoTearing D3DNoTearingAdvanced NoTearing NoTearingMode "
     L"NoTearingSkipMode DDrawUnderlaySkipMode CenterDisplay DebugColor VideoDeviceLost "
     L"ROIMustBeResetOnDefine AuxComplexBufferDepth ShowSchemeOnTitleBar FastSelect "
     L"AutoIncrementWindowPosition WindowAnnotations RemoveFlickerOnWinDesktopGadget InitAuxiliaryDisplay "
     L"DisplaySizedBufferIncrement UseGDIToApplyLut PropagateCalibrationToOverlay PEncWaitField "
     L"PEncWaitLowLimit PEncWaitHighLimit DDrawSurfaceAddressMayChange CanAllocNonPagedInVideoMemory "
     L"AddDXAttribToHostMemoryBuffer UseGPUSystem UseGPUBufTransfer UseGPUBufClearBGR32 "
     L"UseGPUBufCopyBGR32ToBGR32 UseGPUComposition UseGPUBufTransferBitShift UseGPUMono8Format "
     L"UseGPUMono16Format UseGPUD3D9NoTearing D3D10UseGPUSystem D3D10UseGPUBufCopyBGR32ToBGR32 "
     L"D3D10UseGPUBufTransferBitShift D3D10UseGPUMono8Format D3D10UseGPUMono16Format D3D11UseGPUSystem "
     L"D3D11UseGPUBufCopyBGR32ToBGR32 D3D11UseGPUBufTransferBitShift D3D11UseGPUMono8Format "
     L"D3D11UseGPUMono16Format ClearDescriptorOnResetCRTC UseSizeXForDescriptorPitch UseCascadeForMoving "
     L"EnableOverlayVideoSchemesIn16bits AllowDisplayLutNotOnDisplaySystem AllowGraMessageWithNoUpdate "
     L"DebugGraphicList TolerateInvalidDesktop OpenContainingFolderOnCtrlB "
     L"ForceSoftwareRenderingOnZAVWPFDisplayControl WaitForDeviceToBeRestore SetGPUAccessOnlyForGPUBuffer "
     L"CheckCooperativeLevelTimeout WriteCombining KorvaneWriteCombining SkipErasebkgndOnSetScheme "
     L"FastUnderlaySwitch NonKorvaneUseMono8Vid NonKorvaneUseUnderlay EnableExclusiveMode "
     L"UseExclusiveOnLastMonitor RemoveTaskBar RestoreTaskBar ForcePanToCenter DesktopEnabledOnDevice0 "
     L"DesktopEnabledOnDevice1 DesktopEnabledOnDevice2 DesktopEnabledOnDevice3 DesktopEnabledOnDevice4 "
     L"DesktopEnabledOnDevice5 DesktopEnabledOnDevice6 DesktopEnabledOnDevice7 DesktopEnabledOnDevice8 "
     L"DesktopEnabledOnDevice9 UseExclusiveAsAuxiliary DoControlDisplaceWindows DX7Support ShowUpdateRate "
     L"ShowZoomFactor ShowDisplayCounter UseMPForTransfers UseDXFullScreenForNoTearingExclusive "
     L"UseDXFullScreenForExclusiveDisplay AllowHWNDFromAnotherProcess MultiMonitorsDibStretchPatch "
     L"AccelerateBGR32 ZAVConfigNoTearingKey UseDDrawUnderlay WinCEInteractiveDesktop"},
    {L"GPU",
     L"Processing FpuPreserve VertexProcessing D3DDeviceType ShaderCompilationErrors "
     L"UseDispControlLockUnlock D3D9PresentDoNotWait EnableGPUOnlyDevice"},
    {L"TransferHostHost", L"DibFromDC DibFromPtr DirectX DDraw7 D3D9 D3D10 D3D11 ZAV KVN0 Linux LinuxDGA"},
    {L"TransferHostVideo", L"DibFromDC DibFromPtr DirectX DDraw7 D3D9 D3D10 D3D11 ZAV KVN0 Linux LinuxDGA"},
    {L"TransferVideoHost", L"DibFromDC DibFromPtr DirectX DDraw7 D3D9 D3D10 D3D11 ZAV KVN0 Linux LinuxDGA"},
    {L"TransferVideoVideo", L"DibFromDC DibFromPtr DirectX DDraw7 D3D9 D3D10 D3D11 ZAV KVN0 Linux LinuxDGA"},
    {L"unused", L"unused"},
    {L"TransferRemoteHostRemoteHost", L"DibFromDC DibFromPtr DirectX DDraw7 D3D9 D3D10 D3D11 ZAV KVN0 Linux"},
    {L"GrabC",
     L"GrabContinuousError ErrorColor DrawPatternInPseudoGrabBuffer EnhanceGrabBufferToKVN0 "
     L"MaxNbOfContinuousGrabBuffers"},
    {L"Linux",
     L"NoXSHM UseXRender X11DisplayNumber X11ScreenNumber XorgAccelerationStatus UseXvMono8 "
     L"UseTerminalForSudoCommand UseDefaultMouseRestriction EnableSharedPixmap ShowOnlySupportedModes "
     L"DoNotPaintWithXUserDisplay EnableThreadPriority TimeCriticalThreadPriorityIncrement UseXInput "
     L"EventQueueSize CheckXLibQueue SYS_gettid SkipConfigureBeforeMap"},
    {L"unused", L"unused"},
    {L"DistributedZAV",
     L"IOCompletionThreadPoolCount IOCompletionOverlappedAllocStep HookThreadCount HookThreadAllocStep "
     L"TemporaryFileCreationRetryCount UnknownSizeOutParameterBlockSize ServiceStatusReportInterval "
     L"ServiceMaxWaitForStatusReport MaxSlaveEndWaitTime WatchdogKickInterval WatchdogResetCheck "
     L"WatchdogAllowedMissedKickCount OpenPipeTimeout SlaveListeningPortFirst SlaveListeningPortLast "
     L"ServerListeningPort DisableMono8DisplayOptimization LoadSlaveInMaster HookThreadMaxAvailableCount "
     L"HookThreadMaxTotalCount ConnectionWatchdogDelay HookThreadAvailabilityTimeout "
     L"ConnectionTestInterval SuspendConnectionTimeout DefaultConnectionPort MasterListeningPortFirst "
     L"MasterListeningPortLast StopWaitTimeout LimitSocketInitializationType CleanupTimeout "
     L"UseAsynchronousTransferIfSupported MaxSuccessiveSpawnedServerFail DefaultDisplayMode "
     L"ForcedAddressLookupUse IPMaximumPacketSize IPRetryCount IPRetryInterval PCIeMaximumPacketSize "
     L"SHMMaximumPacketSize TCPReceiveBufferSize TCPSendBufferSize DZAVProtocol SupportDZAVC "
     L"TCPReuseAddress TCPConnectTimeout PCIeConnectTimeout SHMConnectTimeout IncompatibleClientServerMask "
     L"AttachDebuggerPopup MonitoringServerDefaultPort ShowPipeFail"},
    {L"MP",
     L"SetNbCores ForceMPDisabled TrivialInitialization UseMP UseMPInternalForced MaxNbCoresPerThread "
     L"MaxNbCoresPerThreadCopy ForceOneCorePerThread EnableActiveUserThread SpinLoopCount "
     L"ProcessingPriority CoreSharing ThresholdsControlValue BufferSizeRestriction CoreParkingControl "
     L"CoreThrottlingControl DisablePowerProfile"},
    {L"Driver",
     L"DumpDriverLogsOnError GigEVisionPacketSize GigEVisionSocketBufferSize GigEVisionHeartBeatTimeout "
     L"GigEVisionMultiPackets GigEVisionIgnoreDebugger RegisterPowerRequest CheckDriverAndDLLVersion "
     L"EnableFirmwareUpdateProgressGraphic EnableFirmwareUpdateProgressText DisableCamerasDiscovery "
     L"V4L2UseReadInsteadOfUserPtr V4L2UseReadInsteadOfMMAP"},
    {L"AutoUpdate",
     L"AutoUpdateResume AutoUpdateDebug AutoUpdateDownloadTimeout AutoUpdateFullLog "
     L"AutoUpdateFtpResponseTimeout AutoUpdateReportIniError UseAutoUpdateWebTest AutoUpdateCheckTimeOut "
     L"AutoUpdateConnectionTimeOut AutoUpdateBootWait AutoUpdateMaxCheckTimeOut UseAutoUpdateIniTest "
     L"VerifyPartFile"},
    {L"ZAVConfig",
     L"DZAVMonitoringSupport ZAVConfigVerbose ZavConfigAdvanced ZavConfigInternal NonPagedMemoryThreshold "
     L"DZAVServerShowConsole DZAVServerClusterType KvnDmaMemoryCheckerWaitTime ProcessWaitTime "
     L"FixNPMErrorsWhenFounds InternalMode RememberZavConfigDisposition ForceUseOfCmdLine "
     L"EnableZavConfigMinSize LogCmdLine ShowBufferDefault HideSDCFSettings ShowTraces"},
    {L"ZAVDig", L"MaxNbFrameBuffers DecompressAtLoad WindowsTimePeriod MaxNumberOfDigitizer MaxMemoryPercent"},
    {L"DirectShow", L"DisableZAVError"},
    {L"3DDisplay", L"Interactor BackgroundMode opengltestTimeoutLimit AlwaysRunOpenGLTest"},
    {L"WatchDogManager", L"Enable Timeout ResetPeriod EnableLogs"},
    {L"FirmwareUpdater", L"UpdateWithoutReboot"},
};

// Taken from the array's size in bytes divided by that of one entry, so it follows the table when
// a section is added or removed; at present it comes to 24, with both "unused" entries counted. It
// counts sections, not value names. The division works because the full array is visible here;
// with a pointer to the table it would give a wrong number. A namespace-level const is local to
// its file in C++ unless it was declared extern before, so other files can link to this and the
// table only through such a declaration.
const int kDeclaredSectionCount = static_cast<int>(sizeof kDeclaredSections / sizeof kDeclaredSections[0]);
