// English texts. Keys ending in "Html" (and the few listed in MARKUP_KEYS) hold markup of our own;
// {NAME} tokens in capitals stand for inline images, {name} in lower case for values.
export const en = {
  updateBannerPrefix: 'Version',
  updateBannerSuffix: 'is available',
  updateBannerCta: 'Reinstall from rarazivid.com',

  eulaAgreeAria: 'I agree to the End User License Agreement and Privacy Policy',
  eulaAgreeLineHtml:
    'I agree to the Zorv Project\'s <a href="{eulaUrl}" target="_blank" rel="noopener noreferrer">End User License Agreement</a>',
  eulaNoteHtml:
    'Note that we do not collect any user data, as per our <a href="{privacyUrl}" target="_blank" rel="noopener noreferrer">Privacy Policy</a>.',
  eulaContinueBtn: 'Continue',
  eulaContinueBusy: 'Continuing…',
  eulaBackBtn: 'Back',
  eulaAcceptSaveFailedAlert: 'Could not save your agreement. Please try again.',
  eulaWelcomeIconAlt: 'Zorv Block logo',
  eulaProjectBlurb:
    'Zorv Block is made by the Zorv Project at Rarazivid, a small team that builds free tools for focus. The source code is open for anyone to read and improve.',

  welcomeOnboardingTitle: 'Welcome to Zorv Block',
  welcomeOnboardingSubtitle: 'An open-source tool for blocking the websites\nand apps that pull you away from your focus.',
  welcomeHowHeading: "STEPS TO GET STARTED (we'll guide you through it 😊)",
  welcomeStep1TitleAutomationHtml: 'Allow {APPLE}Automation',
  welcomeStep1BodyAutomationHtml:
    "In Safari, Chrome, Brave, and Edge, Zorv Block uses Automation to block websites. We'll prompt you to allow access.",
  welcomeStep2TitleFirefoxHtml: 'Set up {LOGO}Zorv Focus in Firefox',
  welcomeStep2BodyFirefoxHtml:
    "Firefox blocking uses our {LOGO}<strong>Zorv Focus</strong> extension. We'll guide you through installing it from the Firefox Add-ons store.",
  welcomeStep2TitleHtml: 'Set up {LOGO}Zorv Focus',
  welcomeStep2BodyHtml:
    "Website blocking uses our {LOGO}<strong>Zorv Focus</strong> extension. We'll guide you through installing it in your browsers.",
  welcomeStep3TitleHtml: 'Start blocking! 🥳',
  welcomeStep3BodyHtml:
    'Pick the websites and apps that pull you off task, and set the times you want them out of reach. Zorv Block takes care of the rest.',
  welcomeDemoToggleLabel: 'See it in action — 30s',
  welcomeDemoVideoCaption: 'Quick demo — creating blocklists & how blocks feel',
  welcomeDemoPlayAriaLabel: 'Play demo video',
  welcomeDemoResumeAriaLabel: 'Resume demo video',
  welcomeDemoPauseAriaLabel: 'Pause demo video',
  welcomeDemoFullscreenEnterAriaLabel: 'Enter fullscreen',
  welcomeDemoFullscreenExitAriaLabel: 'Exit fullscreen',
  welcomeDemoCloseLabel: 'Close',
  welcomeFooter1Html:
    'Made by the Zorv Project at <a href="{siteUrl}" target="_blank" rel="noopener noreferrer">Rarazivid</a>.',
  welcomeFooter2Html:
    'Zorv Block is open source: <a href="{sourceUrl}" target="_blank" rel="noopener noreferrer">read the code</a>.',
  welcomeOnboardingContinueBtn: 'Get started',

  migrationPreWelcomeTitle: 'Welcome to Zorv Block 2.0',
  migrationPreSubtitle: 'A one-time cleanup is needed to finish your upgrade.',
  migrationPreExplainerHtml:
    'Zorv Block now blocks websites through a browser extension instead of a system-level helper.<br>We need to:',
  migrationPreBulletHelper: 'Stop and remove the old privileged helper',
  migrationPreBulletHostsHtml: 'Restore your <code>/etc/hosts</code> file (a backup is kept)',
  migrationPreBulletBlocklists: 'Keep all your existing blocklists intact',
  migrationPreWarnHtml:
    "You'll see <strong>one</strong> admin password prompt. Blocking will pause briefly during the changeover. After cleanup, Zorv Block sets up the <strong>Zorv Focus</strong> browser extension in your browsers automatically — you just need to allow it in private/incognito tabs.",
  migrationContinue: 'Continue',
  migrationPostTitleCleanup: 'Cleanup complete',
  migrationPostSubtitleCleanup: 'Almost done — finish setting up Zorv Focus in each browser you use.',
  migrationChecklistCleanedOld: 'Old version cleaned up',
  migrationChecklistBlocklistsPreserved: 'Your blocklists are preserved',
  migrationChecklistExtLinesHtml: '<span class="checklist-ext-title">{title}</span><br>{subtitle}',
  migrationExtTitleMac: 'Enable Zorv Block in your browsers',
  migrationExtSubMac: 'Website blocking uses <strong>macOS automation</strong> for Safari, Chrome & Edge.',
  migrationExtSubMacFirefox:
    'Website blocking uses <strong>macOS automation</strong> for Safari, Chrome & Edge, and the <strong>Zorv Focus extension</strong> for Firefox.',
  migrationExtStep1Mac:
    'Click <strong>Grant access</strong> on each browser below and approve the macOS permission prompt. If you see <strong>Open Automation settings</strong>, click it and switch Zorv Block back on.',
  migrationExtStep2MacFirefox:
    'For Firefox, click <strong>Install</strong> below to add {FOCUS}<strong>Zorv Focus</strong> from the Add-ons store, then allow it in private windows.',
  migrationHowtoHeading: 'Setting up',
  migrationHowtoLi1Html:
    'Click <strong>Install</strong> on each browser below to add {FOCUS}<strong>Zorv Focus</strong>.',
  migrationHowtoLi3Html: 'Come back here — each browser turns green once it is ready.',
  migrationDone: "I'm all set up",
  migrationSkip: 'Skip for now',
  migrationSetupAllReadyOne: '<strong>Your browser is ready.</strong> You can finish setup.',
  migrationSetupAllReadyMany: '<strong>All your browsers are ready.</strong> You can finish setup.',
  migrationApproveAdminPrompt: 'Approve the admin prompt to continue…',
  migrationTryAgain: 'Try again',
  migrationCleanupNeedAdmin: 'We need that admin permission to finish — your blocklists are safe.',
  migrationCleanupRetryGeneric: 'Something went wrong. Click to retry.',

  settingsTitle: 'Settings',
  settingsDone: 'Done',
  settingsGeneralHeading: 'General',
  settingsEnforcementHeading: 'Enforcement',
  settingsManageHeading: 'Manage',
  settingsDiagnosticsLabel: 'Something not working?',
  settingsSetupBtn: 'Setup',
  settingsOnboardingBtn: 'Onboarding',
  settingsDiagnosticsBtn: 'Diagnostics',
  yourVersionPrefix: 'Version',
  latestVersionPrefix: 'Latest version:',
  lightDarkMode: 'Appearance',
  language: 'Language',
  themeAuto: 'Auto',
  themeLight: 'Light',
  themeDark: 'Dark',
  languagePickerCurrent: 'Current language',
  languagePickerSwitch: 'Switch to',

  macAutomationIntroBadge: 'What’s new',
  macAutomationIntroTitle: 'Website blocking on macOS works a little differently now',
  macAutomationIntroLeadHtml:
    'To make blocking easier to set up, most browsers now use <strong>macOS Automation</strong> instead of the Zorv Focus extension. Here’s the new setup.',
  macAutomationIntroAutomationBrowsers: 'Safari, Chrome, Edge & Brave',
  macAutomationIntroAutomationMethod: 'macOS Automation',
  macAutomationIntroFirefoxLabel: 'Firefox',
  macAutomationIntroExtensionMethod: 'Zorv Focus extension',
  macAutomationIntroUnchangedHtml: 'Your <strong>blocklists and schedules are unchanged</strong> — nothing to redo.',
  macAutomationIntroReviewBtn: 'Review browser setup',
  macAutomationIntroDismissBtn: 'Got it',

  andWord: 'and',
  close: 'Close',
  cancel: 'Cancel',
  locale: 'en-US',
  dayAbbrevMon0: ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'],
  dayLetterMon0: ['M', 'T', 'W', 'T', 'F', 'S', 'S'],
};
