import { commandApi } from './command-api.js';
import { CONFIG } from './config.js';
import { openExternal } from './open-external.js';

export function wireHelpMenu() {
  commandApi.onMenuHelpReportIssue(() => openExternal(CONFIG.issueTrackerUrl));
  commandApi.onMenuHelpContactUs(() => openExternal(CONFIG.contactUrl));
  commandApi.onMenuHelpWhoWeAre(() => openExternal(CONFIG.teamUrl));
}
